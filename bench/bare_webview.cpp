// The platform's floor for the footprint benchmark: one GTK 3 window with one WebKitGTK 4.1 view showing one
// static page, nothing else. It honours --automation like the app, so the benchmark measures both the same way.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

// The ready mark is set inside a second animation frame, so it appears only after at least one
// frame of the page has been produced; a driver can wait for the data-k5-ready attribute.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body style='font-family:sans-serif'><h1>Bare window</h1><p>One static page.</p>"
    "<script>requestAnimationFrame(() => requestAnimationFrame(() => {"
    "document.documentElement.dataset.k5Ready = '1'; }));</script></body></html>";

// Every create-web-view request from the automation session gets this one existing view instead of
// a new one.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "k5-bare-webview");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    gtk_init(&argc, &argv);

    // An ephemeral context keeps no data on disk, so each run starts from the same empty state.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    WebKitWebView* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, nullptr));
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        // Connected before the main loop starts, so no session can begin unhandled.
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(view, kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(context);
    return 0;
}
