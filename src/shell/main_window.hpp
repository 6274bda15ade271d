#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app_context.hpp"
#include "shell/asset_table.hpp"
#include "shell/call_uploads.hpp"
#include "shell/desktop_drop.hpp"
#include "shell/desktop_opener.hpp"
#include "shell/event_channel.hpp"
#include "shell/native_dialogs.hpp"
#include "shell/shell_operations.hpp"

namespace k5::shell {

// A bridge call as it left the page: `args` is nullopt when the page sent raw bytes.
using BridgeHandler = std::function<void(const std::string& name, std::optional<Json> args, ShellReply reply)>;

// The window "main": an undecorated, transparent GTK window with our own resize edges, holding the web view
// that shows the embedded front end. It serves the app scheme, carries the bridge, keeps every other origin
// out, and on a close request lets the page unload before the main loop ends.
class MainWindow : public WindowControl {
public:
    MainWindow(const AppContext& context, const DesktopOpener& opener, NativeDialogs& dialogs, PageEventChannel& events,
               BridgeHandler on_bridge);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Builds the window and its web view; nothing is shown or loaded yet. Web storage lives under
    // `data_dir` ("webview"), or in memory only when there is none.
    void create(const std::optional<std::filesystem::path>& data_dir, bool automation);
    // Shows the window and loads the entry page.
    void show_and_load();
    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

    void close() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void toggle_maximize() override;
    bool is_maximized() const override;
    void start_dragging() override;
    void guard_close(bool guarded) override { close_guarded_ = guarded; }

private:
    struct Press {
        Press() = default;
        Press(guint b, gdouble x, gdouble y, guint32 t) : button(b), x_root(x), y_root(y), time(t) {}
        guint button = 0;
        gdouble x_root = 0, y_root = 0;
        guint32 time = 0;
    };

    // Signal handlers, each handing over to the window it was connected with.
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    // The window manager's close: to the page while it guards closing, else at once.
    void request_close();
    static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_decide_policy_signal(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_storage_flushed(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean on_script_dialog_signal(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static void on_edge_realize(GtkWidget* box, gpointer);
    static gboolean on_edge_press(GtkWidget* box, GdkEventButton* event, gpointer self);
    static gboolean on_close_timeout(gpointer self);

    void create_web_view(const std::optional<std::filesystem::path>& data_dir, bool automation);
    void add_resize_edges(GtkOverlay* overlay);
    void serve(WebKitURISchemeRequest* request);
    // True while the view shows the app's own page and the window is not closing: the bridge serves it alone.
    bool showing_app_page() const;
    // Calls sent ahead as a body: for the app's own page in this view only.
    void serve_upload(WebKitURISchemeRequest* request);
    gboolean on_bridge_message(JSCValue* value, WebKitScriptMessageReply* reply);
    gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    gboolean on_script_dialog(WebKitScriptDialog* dialog);
    void on_window_state(GdkWindowState state);
    void report_size();
    bool deliver(const EventBatch& batch);
    // A batch as a script call with its bytes in base64: for a page whose extension has not said it is there.
    void deliver_as_script(const EventBatch& batch);
    void finish_close();

    const AppContext& context_;
    AssetTable assets_;
    const DesktopOpener& opener_;
    NativeDialogs& dialogs_;
    PageEventChannel& events_;
    BridgeHandler on_bridge_;
    CallUploads uploads_;

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    std::vector<GtkWidget*> edges_;
    std::unique_ptr<DesktopDrops> drops_;
    Press last_press_;
    bool closing_ = false;
    bool closed_ = false;
    bool close_guarded_ = false;
    // The page extension said it is loaded for the page now shown: batches go to it as bytes.
    bool page_takes_bytes_ = false;
    int last_width_ = -1, last_height_ = -1;
    bool last_maximized_ = false;
};

}  // namespace k5::shell
