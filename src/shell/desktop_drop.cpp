/*
 * Takes drags from other programs that offer file URIs away from the web view and turns their
 * drops into one "desktop-drop" page event. on_motion and on_drop record the pointer position and
 * claim the drag; on_drop then requests the URI list, which arrives later through on_data, and
 * on_data hands it to dropped() with the position recorded earlier. dropped() keeps the local file
 * URIs as paths, marks folders, and emits the event. With test hooks, a directory monitor feeds a
 * JSON request through the same dropped(). Each handler that claims a drag also stops the signal's
 * emission, so the web view's own handlers never see it.
 */
#include "shell/desktop_drop.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/log.hpp"

namespace k5::shell {

namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// An empty target list answers false, so such a drag stays the web view's.
bool has_uri_list(GdkDragContext* ctx) {
    for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
    return false;
}

// A drag from another program that carries file URIs; one the page started itself is the web view's.
bool external(GdkDragContext* ctx) { return gtk_drag_get_source_widget(ctx) == nullptr && has_uri_list(ctx); }

}  // namespace

DesktopDrops::DesktopDrops(GtkWidget* view, EventSink& events, const std::optional<TestHooks>& hooks)
    : view_(view), events_(events), hooks_(hooks) {
    // The handler ids are kept so the destructor disconnects exactly these handlers from a view
    // that outlives this object.
    handlers_ = {g_signal_connect(view_, "drag-motion", G_CALLBACK(on_motion), this),
                 g_signal_connect(view_, "drag-leave", G_CALLBACK(on_leave), this),
                 g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this),
                 g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this)};
    if (hooks_) watch_hooks();
}

// A watch rather than a signal: the web engine's collector uses SIGUSR1 to pause threads, and taking
// that signal away from it stalls the process.
void DesktopDrops::watch_hooks() {
    GFile* dir = g_file_new_for_path(hooks_->dir.c_str());
    // With WATCH_MOVES a rename into the directory arrives as MOVED_IN or RENAMED rather than as a
    // delete and a create, which is what on_hook_file looks for. A monitor that cannot be made
    // leaves the hooks inactive.
    hook_monitor_ = g_file_monitor_directory(dir, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(dir);
    if (hook_monitor_) g_signal_connect(hook_monitor_, "changed", G_CALLBACK(on_hook_file), this);
}

DesktopDrops::~DesktopDrops() {
    for (gulong id : handlers_) g_signal_handler_disconnect(view_, id);
    if (hook_monitor_) {
        g_signal_handlers_disconnect_by_data(hook_monitor_, this);
        g_object_unref(hook_monitor_);
    }
}

gboolean DesktopDrops::on_motion(GtkWidget* view, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self) {
    // Returning FALSE leaves internal drags, and drags without file URIs, to the web view.
    if (!external(ctx)) return FALSE;
    auto* d = static_cast<DesktopDrops*>(self);
    d->x_ = x;
    d->y_ = y;
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    g_signal_stop_emission_by_name(view, "drag-motion");
    return TRUE;
}

void DesktopDrops::on_leave(GtkWidget* view, GdkDragContext* ctx, guint, gpointer) {
    if (external(ctx)) g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean DesktopDrops::on_drop(GtkWidget* view, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self) {
    if (!external(ctx)) return FALSE;
    auto* d = static_cast<DesktopDrops*>(self);
    d->x_ = x;
    d->y_ = y;
    // The data arrives asynchronously as "drag-data-received"; on_data ignores its own coordinates
    // and uses the ones stored here.
    gtk_drag_get_data(view, ctx, uri_list(), time);
    g_signal_stop_emission_by_name(view, "drag-drop");
    return TRUE;
}

void DesktopDrops::on_data(GtkWidget* view, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time,
                           gpointer self) {
    // Only the URI list requested in on_drop is handled.
    if (!external(ctx) || gtk_selection_data_get_target(data) != uri_list()) return;
    auto* d = static_cast<DesktopDrops*>(self);
    std::vector<std::string> uris;
    // A selection holding no URIs leaves the list empty, so dropped() answers false.
    if (gchar** list = gtk_selection_data_get_uris(data)) {
        for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
        g_strfreev(list);
    }
    bool taken = d->dropped(d->x_, d->y_, uris);
    // The source learns whether the drop was accepted; FALSE for delete means the files are
    // copied, never moved.
    gtk_drag_finish(ctx, taken, FALSE, time);
    g_signal_stop_emission_by_name(view, "drag-data-received");
}

bool DesktopDrops::dropped(double x, double y, const std::vector<std::string>& uris) {
    Json items = Json::array();
    for (const auto& uri : uris) {
        // A URI that is not a local file gives no path and is skipped.
        gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (!path) continue;  // not a local file
        struct stat st {};
        // A path that cannot be stat'ed is still reported, as not a folder.
        bool folder = ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
        items.push_back(Json{{"path", std::string(path)}, {"folder", folder}});
        g_free(path);
    }
    // Nothing local was dropped, so no event is sent and the drag finishes as refused.
    if (items.empty()) return false;
    events_.emit("desktop-drop", Json{{"x", x}, {"y", y}, {"items", items}});
    return true;
}

void DesktopDrops::on_hook_file(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self) {
    // The test writes the request aside and renames it into place, so it is read whole.
    GFile* named = event == G_FILE_MONITOR_EVENT_MOVED_IN  ? file
                   : event == G_FILE_MONITOR_EVENT_RENAMED ? other
                                                           : nullptr;
    if (!named) return;
    gchar* base = g_file_get_basename(named);
    bool request = std::string_view(base) == "desktop-drop.json";
    g_free(base);
    if (request) static_cast<DesktopDrops*>(self)->drop_hook_request();
}

void DesktopDrops::drop_hook_request() {
    std::filesystem::path path = hooks_->dir / "desktop-drop.json";
    try {
        // A parse error, a missing key or a wrong type throws and is only logged.
        Json request = Json::parse(std::ifstream(path));
        dropped(request.at("x").get<double>(), request.at("y").get<double>(),
                request.at("uris").get<std::vector<std::string>>());
    } catch (const std::exception& e) {
        log_err(std::string("⚠️  [Shell] The test drop could not be read: ") + e.what());
    }
    // The request is removed whether it was read or not, so the next rename into place is seen
    // afresh.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace k5::shell
