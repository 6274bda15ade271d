/*
 * Builds the app's single top-level window: a GTK window with a WebKit view in an overlay, and
 * eight invisible strips above the view for resizing. MainWindow serves the app's scheme from its
 * assets and uploads, answers the page's bridge calls through PendingReply, and filters the page's
 * navigations, dialogs, context menus and permission requests. Event batches from PageEventChannel
 * reach the page either as user messages through the page extension or as a JavaScript function
 * call. The constructor comes first, then create(), then show_and_load(). Closing goes through
 * close(), the unload's load-finished, a storage round trip and finish_close(), with a timeout as
 * a backstop.
 */
#include "shell/main_window.hpp"

#include <gdk/gdkwayland.h>
#include <libsoup/soup.h>
#include <malloc.h>

#include <memory>
#include <system_error>

#include "core/log.hpp"
#include "core/private_files.hpp"
#include "shell/app_origin.hpp"
#include "shell/bridge_wire.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_scripts.hpp"
#include "shell/page_transport.hpp"
#include "shell/render_policy.hpp"
#include "shell/scheme_response.hpp"
#include "shell/web_process/page_messages.hpp"

namespace k5::shell {

namespace {

// In pixels: the side strips are this thick and run the full length of their edge, and each corner
// is a kCornerSize square laid over the ends of two sides.
constexpr int kEdgeThickness = 5;
constexpr int kCornerSize = 12;
// A guard against a page that hangs in unload; a busy machine can take more than a second to flush.
constexpr guint kCloseWaitMs = 5000;
// Handed to WebKit's memory-pressure settings. The relief thresholds named in create_web_view are
// about a third (128 / 3 ≈ 42) and a half (128 / 2 = 64) of this value.
constexpr guint kWebProcessMemoryLimitMb = 128;
constexpr guint kMemoryPollSeconds = 5;

// One answer to the page, sent on the main thread. The reply and the JS context are GObjects of the main
// thread, so they are released there even when the last holder is a worker.
class PendingReply {
public:
    // Takes references of its own on the reply and the context, so both outlive the signal handler
    // that made this object.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
        : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
    // Only a reply that was never sent still holds its references here, for example when the
    // handler drops its callback without calling it. The destructor can run on any thread, so the
    // release is queued to the main thread. No value goes back to the page on this path.
    ~PendingReply() {
        if (!reply_) return;
        run_on_main([reply = reply_, js = js_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        });
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // `text` is the answer's wire form (bridge_wire.hpp). As JSON text: WebKit carries a reply's objects
    // across processes as hash maps, which loses the key order records must keep, and JSON.parse is the
    // fastest way into the page.
    void send(const std::string& text) {
        // A second send does nothing, because the first one clears reply_.
        if (!reply_) return;
        GPtr<JSCValue> result(jsc_value_new_string(js_, text.c_str()));
        webkit_script_message_reply_return_value(reply_, result.get());
        // The references are dropped on the main thread right after the answer goes back. Clearing
        // the pointers makes the destructor skip its queued release.
        webkit_script_message_reply_unref(reply_);
        g_object_unref(js_);
        reply_ = nullptr;
        js_ = nullptr;
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
};

// One resize strip. It holds the edge to drag, the strip's alignment in the overlay, its size and
// a cursor name. A size of -1 leaves that dimension unset, so the FILL alignment stretches it
// along the edge.
struct EdgeSpec {
    GdkWindowEdge edge;
    GtkAlign halign, valign;
    int width, height;
    const char* cursor;
};

// The four sides come first, then the four corners. Overlay children added later are stacked above
// earlier ones, so the corner squares take the presses where they overlap a side strip.
constexpr EdgeSpec kEdges[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdgeThickness, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdgeThickness, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdgeThickness, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdgeThickness, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCornerSize, kCornerSize, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCornerSize, kCornerSize, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCornerSize, kCornerSize, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCornerSize, kCornerSize, "se-resize"},
};

// Context-menu entries that edit or copy; navigation, reload and the inspector never show.
bool keeps_menu_item(WebKitContextMenuAction action) {
    // This is an allow-list: any action not named below, including ones WebKit adds later, is
    // removed from the menu.
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
            return true;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // The removal loop works on a copy, because removing items changes the menu's own list while
    // the loop is walking it.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* it = items; it; it = it->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(it->data);
        if (!keeps_menu_item(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    // Returning TRUE tells WebKit the event is handled, so it shows nothing. Returning FALSE shows
    // what is left of the menu.
    return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

// On Wayland the compositor finds the desktop entry (name, icon) by the surface's app id, which GTK would
// take from the program's name; the entry is named after the application id.
void on_window_mapped(GtkWidget* window, gpointer) {
    GdkWindow* surface = gtk_widget_get_window(window);
    // On other backends (X11) the surface is left as GTK set it up.
    if (GDK_IS_WAYLAND_WINDOW(surface)) gdk_wayland_window_set_application_id(surface, kAppId);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // Clipboard access is granted; every other kind of request is denied. Returning TRUE tells
    // WebKit the request has been decided.
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

// Set before the first web process starts. Without the extension, events still reach the page, in base64.
void load_page_extension(WebKitWebContext* context) {
    std::error_code no_path;
    // On failure, read_symlink leaves the error in no_path and returns an empty path, and that
    // empty path is what page_extension_folder receives.
    if (auto folder = page_extension_folder(std::filesystem::read_symlink("/proc/self/exe", no_path)))
        webkit_web_context_set_web_extensions_directory(context, folder->c_str());
    else
        log_err("⚠️ [Shell] the page extension is not beside the program; events go to the page in base64");
}

}  // namespace

// The references are stored, not copied, so the context, the opener, the dialogs and the event
// channel must outlive the window.
MainWindow::MainWindow(const AppContext& context, const DesktopOpener& opener, NativeDialogs& dialogs,
                       PageEventChannel& events, BridgeHandler on_bridge)
    : context_(context),
      assets_(context.files),
      opener_(opener),
      dialogs_(dialogs),
      events_(events),
      on_bridge_(std::move(on_bridge)),
      uploads_(Runtime::shared()) {}

// This builds the window and its view without showing them; show_and_load() must follow. data_dir
// selects persistent storage, and automation lets a WebDriver session drive the view.
void MainWindow::create(const std::optional<std::filesystem::path>& data_dir, bool automation) {
    const WindowConfig& cfg = context_.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, cfg.label.c_str());
    GtkWindow* win = GTK_WINDOW(window_);
    gtk_window_set_title(win, cfg.title.c_str());
    gtk_window_set_default_size(win, cfg.width, cfg.height);
    GdkGeometry hints{};
    hints.min_width = cfg.min_width;
    hints.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(win, cfg.decorated);
    gtk_window_set_resizable(win, TRUE);
    gtk_window_set_focus_on_map(win, TRUE);

    // gdk_pixbuf_new_from_data wraps the bytes without copying them, and no destroy notify is
    // given. So icon_rgba must stay alive and hold kIconSize × kIconSize × 4 bytes of 8-bit RGBA;
    // one row is kIconSize × 4 bytes.
    GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(context_.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize,
                                                  kIconSize, kIconSize * 4, nullptr, nullptr));
    gtk_window_set_icon(win, icon.get());

    // The RGBA visual gives the window an alpha channel. App-paintable stops GTK painting an
    // opaque theme background over it.
    if (cfg.transparent) {
        // Without a compositor the transparent corners show black; the page is unaffected.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
            gtk_widget_set_visual(window_, rgba);
        gtk_widget_set_app_paintable(window_, TRUE);
    }

    // The view is the overlay's main child, and the resize strips float above it in the overlay.
    create_web_view(data_dir, automation);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    add_resize_edges(GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(window_), overlay);

    // on_delete_event always returns TRUE, so the window manager's close button never destroys the
    // window directly; it goes through request_close().
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect_after(window_, "map", G_CALLBACK(on_window_mapped), nullptr);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_event), this);
    // Connected after the default handler, so gtk_window_get_size in report_size already sees the
    // new size.
    g_signal_connect_after(window_, "size-allocate", G_CALLBACK(on_size_allocate), this);
}

void MainWindow::create_web_view(const std::optional<std::filesystem::path>& data_dir, bool automation) {
    // Without a data folder the data manager below is ephemeral and nothing is stored on disk.
    if (data_dir) {
        // Made private before WebKit creates anything in them; the page's storage is the user's alone.
        for (const char* sub : {"data", "cache"}) {
            // A failure is ignored: WebKit is still created with these paths.
            try {
                ensure_private_directory(*data_dir / "webview" / sub);
            } catch (const std::system_error&) {
                // WebKit reports what it cannot store; the set-up step reports the data folder itself.
            }
        }
    }
    GPtr<WebKitWebsiteDataManager> data(
        data_dir ? webkit_website_data_manager_new("base-data-directory", (*data_dir / "webview" / "data").c_str(),
                                                   "base-cache-directory", (*data_dir / "webview" / "cache").c_str(),
                                                   nullptr)
                 : webkit_website_data_manager_new_ephemeral());
    // The page idles at about 35 MB of its own; a burst (terminals streaming) can take twice that, and WebKit
    // keeps what it grew to unless told to give it back. With these thresholds (conservative relief from
    // about 42 MB, strict from 64 MB, looked at every 5 s) a burst's memory goes back once it is over. No kill.
    GPtr<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> pressure(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryLimitMb);
    webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kMemoryPollSeconds);
    // The data manager and the memory-pressure settings are construct-time properties, so the
    // context is built with g_object_new. The GPtrs drop this function's references at the end of
    // create_web_view.
    web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                                   "memory-pressure-settings", pressure.get(), nullptr));
    // This is WebKit's most frugal cache model, in keeping with the memory limits above.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    load_page_extension(web_context_);

    const std::string scheme(kAppScheme);
    // The scheme handler gets `this` with no destroy notify, so the window must outlive the web
    // context. Marking the scheme secure and CORS-enabled lets its pages count as secure contexts
    // and lets fetches to it follow CORS rules.
    webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    // Automation is enabled only on request. When a session starts, on_automation_started names
    // the app and hands the session this view.
    if (automation) {
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The detailed signal name limits the handler to messages sent to kBridgeHandler. It is
    // connected before the handler is registered, so no message can arrive unheard.
    g_signal_connect(content.get(), (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kBridgeHandler, nullptr);
    // The script is injected at document start in the top frame only, so page_scripts runs before
    // any script of the page itself.
    GPtr<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(page_scripts(os_facts()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());

    // Developer tools follow the window config. Pages can never open windows on their own, and
    // swipe gestures never navigate back or forward.
    GPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
        "enable-developer-extras", context_.window.developer_tools, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr));
    // When GL renders in software, hardware acceleration is turned off.
    if (gl_renders_in_software())
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                         automation, nullptr));
    // A fully transparent background lets the window's RGBA visual show through wherever the page
    // paints nothing.
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);

    // Every handler that receives `this` assumes the MainWindow outlives the view.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy_signal), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog_signal), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(on_page_message), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_view_button_press), this);
    // Drops onto the view are handled by DesktopDrops, which reports them through the same event
    // channel.
    drops_ = std::make_unique<DesktopDrops>(GTK_WIDGET(view_), events_, test_hooks_from_env(automation));
}

void MainWindow::add_resize_edges(GtkOverlay* overlay) {
    for (const EdgeSpec& spec : kEdges) {
        // Each event box gets an input-only window stacked above the view, so presses on the strip
        // reach on_edge_press instead of the page.
        GtkWidget* box = gtk_event_box_new();
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
        gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
        gtk_widget_set_halign(box, spec.halign);
        gtk_widget_set_valign(box, spec.valign);
        gtk_widget_set_size_request(box, spec.width, spec.height);
        // The pointer refers to the static kEdges array, which lives as long as the program; the
        // handlers only read it.
        g_object_set_data(G_OBJECT(box), "k5-edge", const_cast<EdgeSpec*>(&spec));
        g_signal_connect(box, "realize", G_CALLBACK(on_edge_realize), nullptr);
        g_signal_connect(box, "button-press-event", G_CALLBACK(on_edge_press), this);
        gtk_overlay_add_overlay(overlay, box);
        // The strips are kept so on_window_state can hide them while the window is maximized or
        // fullscreen.
        edges_.push_back(box);
    }
}

// --- signal handlers ------------------------------------------------------------------------------

gboolean MainWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<MainWindow*>(self)->request_close();
    return TRUE;  // the window goes when the page has unloaded
}

gboolean MainWindow::on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<MainWindow*>(self)->on_window_state(event->new_window_state);
    // Returning FALSE lets GTK's own handlers see the state change too.
    return FALSE;
}

void MainWindow::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
    static_cast<MainWindow*>(self)->report_size();
}

void MainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<MainWindow*>(self)->serve(request);
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // The automation session is told the app's package name and a fixed version.
    GPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), w->context_.identity.package_name.c_str());
    webkit_application_info_set_version(info.get(), 0, 2, 0);
    webkit_automation_session_set_application_info(session, info.get());
    // The driver gets the app's own view, already showing the app.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), w);
}

WebKitWebView* MainWindow::on_automation_web_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<MainWindow*>(self)->view_;
}

gboolean MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer self) {
    return static_cast<MainWindow*>(self)->on_bridge_message(value, reply);
}

gboolean MainWindow::on_decide_policy_signal(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer self) {
    return static_cast<MainWindow*>(self)->on_decide_policy(decision, type);
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // Returning nullptr refuses the new view, so window.open and target=_blank never open a
    // window.
    return nullptr;  // never a second view: it would carry the bridge
}

void MainWindow::on_view_close(WebKitWebView*, gpointer self) { static_cast<MainWindow*>(self)->close(); }

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // Whatever the old page held of the sessions' output went with it, and a new page guards nothing yet.
    if (event == WEBKIT_LOAD_COMMITTED) {
        w->uploads_.clear();
        w->events_.page_changed();
        w->close_guarded_ = false;
        w->page_takes_bytes_ = false;
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    // Start-up's transients (building the context, serving the page's assets) are done with by now.
    if (!w->closing_) {
        malloc_trim(0);
        return;
    }
    // The page has unloaded; one round trip to the storage process before the end lets the writes of its
    // unload handlers land first.
    webkit_website_data_manager_fetch(webkit_web_view_get_website_data_manager(w->view_),
                                      WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr, on_storage_flushed, w);
}

void MainWindow::on_storage_flushed(GObject* source, GAsyncResult* result, gpointer self) {
    // Only the round trip matters. The fetched list is freed at once, and any error is ignored
    // because no GError is passed.
    GList* found = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
    g_list_free_full(found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    static_cast<MainWindow*>(self)->finish_close();
}

gboolean MainWindow::on_script_dialog_signal(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    return static_cast<MainWindow*>(self)->on_script_dialog(dialog);
}

gboolean MainWindow::on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // Messages with other names return FALSE, leaving them to WebKit.
    if (std::string_view(webkit_user_message_get_name(message)) != page_messages::kReady) return FALSE;
    // The extension speaks for the page committed last: the view gets its commit before this message.
    if (w->showing_app_page() && !w->page_takes_bytes_) {
        w->page_takes_bytes_ = true;
        log_out("🔌 [Shell] events go to this page as bytes, through the page extension");
    }
    return TRUE;
}

void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // A process that ends during close counts as the end of unloading. Otherwise the app's entry
    // page is loaded again.
    if (w->closing_) return w->finish_close();
    log_err("💥 [Shell] the page's web process ended (reason " + std::to_string(static_cast<int>(reason)) +
            "); reloading");
    webkit_web_view_load_uri(w->view_, app_url(w->context_.window.entry).c_str());
}

// The press that a drag-region script answers with start_dragging; WebKit still gets the event.
gboolean MainWindow::on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    // Every press is recorded, so start_dragging can begin a move with the same button, position
    // and timestamp. Returning FALSE passes the press on to WebKit.
    static_cast<MainWindow*>(self)->last_press_ = Press(event->button, event->x_root, event->y_root, event->time);
    return FALSE;
}

void MainWindow::on_edge_realize(GtkWidget* box, gpointer) {
    // A cursor can only be set once the box has its own GdkWindow, which exists from realize on.
    auto* spec = static_cast<EdgeSpec*>(g_object_get_data(G_OBJECT(box), "k5-edge"));
    GPtr<GdkCursor> cursor(gdk_cursor_new_from_name(gtk_widget_get_display(box), spec->cursor));
    // The overlay gives each of its children a window of its own, so this cursor shows over the strip only.
    gdk_window_set_cursor(gtk_widget_get_window(box), cursor.get());
}

gboolean MainWindow::on_edge_press(GtkWidget* box, GdkEventButton* event, gpointer self) {
    // Only a single primary-button press starts a resize. Double and triple clicks and other
    // buttons fall through with FALSE.
    if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
    auto* spec = static_cast<EdgeSpec*>(g_object_get_data(G_OBJECT(box), "k5-edge"));
    gtk_window_begin_resize_drag(GTK_WINDOW(static_cast<MainWindow*>(self)->window_), spec->edge, event->button,
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

// The close backstop: if unloading or the storage flush hangs, the app still quits after
// kCloseWaitMs. If the flush path finished first, closed_ makes this call a no-op.
gboolean MainWindow::on_close_timeout(gpointer self) {
    static_cast<MainWindow*>(self)->finish_close();
    return G_SOURCE_REMOVE;
}

// ---------------------------------------------------------------------------------------------------

void MainWindow::show_and_load() {
    // The channel is opened before the first load. deliver answers false until an app page is
    // showing.
    events_.open([this](const EventBatch& batch) { return deliver(batch); });
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, app_url(context_.window.entry).c_str());
}

// serve answers non-app URLs with 404. The upload path goes to serve_upload, and other app paths
// come from the assets, where a thrown error becomes a 500 carrying its message. Every response
// carries the content security policy and nosniff.
void MainWindow::serve(WebKitURISchemeRequest* request) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    AssetResponse r{404, "text/plain", "Not found"};
    if (is_app_url(uri)) {
        std::string_view path = webkit_uri_scheme_request_get_path(request);
        if (path == kCallUploadPath) return serve_upload(request);
        try {
            r = assets_.serve(path);
        } catch (const std::exception& e) {
            r = {500, "text/plain", e.what()};
        }
    }
    const std::string policy(kContentSecurityPolicy);
    finish_scheme_request(request, r.status, r.content_type, r.body,
                          {{"Content-Security-Policy", policy.c_str()},
                           {"Content-Type", r.content_type.c_str()},
                           {"X-Content-Type-Options", "nosniff"}});
}

// This turns false as soon as close() begins, so bridge calls, uploads and event deliveries stop
// for the unloading page.
bool MainWindow::showing_app_page() const {
    const char* page = webkit_web_view_get_uri(view_);
    return !closing_ && page && is_app_url(page);
}

void MainWindow::serve_upload(WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* origin = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    // An upload is taken only when all of these hold: it is a POST, it comes from this view while
    // an app page shows, and it carries either no Origin or the app's own origin. Anything else
    // fails with permission denied.
    if (showing_app_page() && webkit_uri_scheme_request_get_web_view(request) == view_ && method &&
        std::string_view(method) == "POST" && (!origin || std::string_view(origin) == kAppOrigin))
        return uploads_.receive(request);
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "The bridge answers only the app's own pages");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

gboolean MainWindow::on_bridge_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Shared ownership lets a Call be answered later from any thread. Whichever holder drops the
    // last copy either sends the reply or has it released on the main thread.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    if (!showing_app_page()) {
        pending->send(answer_text(false, Json("The bridge answers only the app's own pages")));
        return TRUE;
    }
    PageMessage message;
    // Only a JS string is read as a bridge message; any other value is answered as malformed.
    if (jsc_value_is_string(value)) {
        GPtr<char, g_free> text(jsc_value_to_string(value));
        message = read_page_message(text ? std::string_view(text.get()) : std::string_view());
    } else {
        message.error = "Malformed bridge call";
    }
    // take() exchanges an Upload message for what the staged upload carries. Only a result still
    // marked Upload or Malformed is answered with its error.
    if (message.kind == PageMessage::Kind::Upload) message = uploads_.take(message.name);
    switch (message.kind) {
        case PageMessage::Kind::Malformed:
        case PageMessage::Kind::Upload:
            pending->send(answer_text(false, Json(message.error)));
            break;
        case PageMessage::Kind::Ack:
            // Each stream named in the acknowledgement is credited with its byte count, and the
            // page gets an empty success answer.
            for (const auto& [name, bytes] : message.acks) events_.acknowledge(name, bytes);
            pending->send(answer_text(true, Json()));
            break;
        case PageMessage::Kind::Call:
            // The answer takes its wire form on the thread that answers; only the hand-over is left for here.
            on_bridge_(message.name, std::move(message.args), [pending](bool ok, Json answer) {
                run_on_main([pending, text = answer_text(ok, std::move(answer))] { pending->send(text); });
            });
            break;
    }
    // Returning TRUE tells WebKit that this handler owns the reply, whether it was answered
    // already or will be answered later.
    return TRUE;
}

gboolean MainWindow::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // Response decisions get no download path: a MIME type that WebKit can show is used, and any
    // other type is ignored.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing is downloaded or shown that WebKit cannot display itself.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // While closing, only about:blank may load. That lets close()'s unload navigation through and
    // stops the page from going anywhere else.
    if (closing_) {
        if (uri == "about:blank")
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // decide_navigation weighs the URI, whether a new window was asked for and whether the user
    // made a gesture. A HandToDesktop URI goes to the desktop opener, whose errors are only
    // logged.
    switch (decide_navigation(uri, new_window, webkit_navigation_action_is_user_gesture(action))) {
        case NavigationVerdict::Allow:
            webkit_policy_decision_use(decision);
            break;
        case NavigationVerdict::HandToDesktop:
            webkit_policy_decision_ignore(decision);
            try {
                opener_.open(uri);
            } catch (const std::exception& e) {
                log_err(std::string("⚠️ [Shell] ") + e.what());
            }
            break;
        case NavigationVerdict::Refuse:
            webkit_policy_decision_ignore(decision);
            break;
    }
    return TRUE;
}

gboolean MainWindow::on_script_dialog(WebKitScriptDialog* dialog) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // While closing, a beforeunload prompt is confirmed unasked, so the page cannot hold up its
    // own unload.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && closing_) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    // WebKit's own dialogs are native GTK ones; tests answer from their hook file instead.
    if (!dialogs_.canned()) return FALSE;
    Json request{{"message", webkit_script_dialog_get_message(dialog)}};
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            dialogs_.canned_answer("alert", request);
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: {
            Json answer = dialogs_.canned_answer("confirm", request);
            // Confirmation is given only for a boolean true answer; any other answer, or none,
            // declines.
            webkit_script_dialog_confirm_set_confirmed(dialog, answer.is_boolean() && answer.get<bool>());
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            Json answer = dialogs_.canned_answer("prompt", request);
            // An answer that is not a string leaves the prompt's default text as it is.
            if (answer.is_string()) webkit_script_dialog_prompt_set_text(dialog, answer.get<std::string>().c_str());
            break;
        }
    }
    return TRUE;
}

void MainWindow::on_window_state(GdkWindowState state) {
    // The strips hide while the window is maximized or fullscreen, because then there is no edge
    // to drag.
    bool full = state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    for (GtkWidget* edge : edges_) gtk_widget_set_visible(edge, !full);
    report_size();
}

// report_size emits only on a change. For example, size-allocate firing twice at 800×600, not
// maximized, sends window-resized once.
void MainWindow::report_size() {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    bool maximized = is_maximized();
    if (width == last_width_ && height == last_height_ && maximized == last_maximized_) return;
    last_width_ = width;
    last_height_ = height;
    last_maximized_ = maximized;
    events_.emit("window-resized", Json{{"width", width}, {"height", height}, {"maximized", maximized}});
}

// Returning false means the page cannot take the batch. If the page extension has not reported
// ready, the batch goes as a script call; otherwise it goes as a user message.
bool MainWindow::deliver(const EventBatch& batch) {
    if (!showing_app_page()) return false;
    if (!page_takes_bytes_) {
        deliver_as_script(batch);
        return true;
    }
    // Sent on the same connection as the answers to the page's calls and earlier script deliveries, so
    // the page gets all of them in the order they left.
    VariantPtr parameters = batch_message_parameters(batch);
    // send_message_to_page consumes the new message's floating reference.
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(page_messages::kEvents, parameters.get()),
                                         nullptr, nullptr, nullptr);
    return true;
}

void MainWindow::deliver_as_script(const EventBatch& batch) {
    std::string text = batch_text(batch);
    // The binary part of the batch goes as base64 text; the text part goes as it is.
    std::string blob = batch_blob(batch);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // take_string hands the g_strndup copy to the variant, which frees it. The copy uses the
    // explicit length of the text.
    g_variant_dict_insert_value(&arguments, "text", g_variant_new_take_string(g_strndup(text.data(), text.size())));
    g_variant_dict_insert_value(
        &arguments, "blob",
        g_variant_new_take_string(g_base64_encode(reinterpret_cast<const guchar*>(blob.data()), blob.size())));
    // WebKit keeps what it serialises of an argument given in tree form (a copy of the whole batch per
    // delivery): hand it over already serialised, and owned here.
    GVariant* tree = g_variant_ref_sink(g_variant_dict_end(&arguments));
    // The tree is serialised once. It is rebuilt as a trusted vardict over those same bytes, then
    // the tree and the bytes are dropped, leaving args as the only holder.
    GBytes* data = g_variant_get_data_as_bytes(tree);
    GVariant* args = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, data, TRUE));
    g_bytes_unref(data);
    g_variant_unref(tree);
    webkit_web_view_call_async_javascript_function(view_, kEventDeliveryBody, -1, args, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
    g_variant_unref(args);
}

void MainWindow::close() {
    // Repeated calls do nothing. The channel is closed first, so no more events are delivered or
    // queued for the unloading page.
    if (closing_) return;
    closing_ = true;
    events_.close();
    // The window goes at once; the page gets to unload (and flush its storage) by leaving for a blank page,
    // and if that hangs the process ends anyway.
    gtk_widget_hide(window_);
    // The timeout source is not kept. It fires once, and finish_close ignores it if closing has
    // already ended.
    g_timeout_add(kCloseWaitMs, on_close_timeout, this);
    webkit_web_view_load_uri(view_, "about:blank");
}

void MainWindow::request_close() {
    // While the page guards closing, it receives window-close-requested and the window stays. Once
    // closing has begun, the guard no longer applies.
    if (close_guarded_ && !closing_) {
        events_.emit("window-close-requested", Json::object());
        return;
    }
    close();
}

void MainWindow::finish_close() {
    // Both the storage flush and the timeout can end closing; closed_ lets only the first one quit
    // the GTK main loop.
    if (closed_) return;
    closed_ = true;
    gtk_widget_hide(window_);
    gtk_main_quit();
}

void MainWindow::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }
void MainWindow::maximize() { gtk_window_maximize(GTK_WINDOW(window_)); }
void MainWindow::unmaximize() { gtk_window_unmaximize(GTK_WINDOW(window_)); }
// The current state decides the direction: a maximized window is restored, any other is maximized.
void MainWindow::toggle_maximize() { is_maximized() ? unmaximize() : maximize(); }
bool MainWindow::is_maximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }

void MainWindow::start_dragging() {
    // A button of 0 means no press has been recorded, since GDK numbers buttons from 1. The drag
    // reuses the last press's position and timestamp.
    if (last_press_.button == 0) return;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button),
                               static_cast<gint>(last_press_.x_root), static_cast<gint>(last_press_.y_root),
                               last_press_.time);
}

}  // namespace k5::shell
