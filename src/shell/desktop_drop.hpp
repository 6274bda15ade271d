#pragma once
// Files and folders dropped onto the window from the desktop's file manager. The window takes such a drop
// itself (the web view never sees it, so the page never gets the files' bytes) and tells the page where it
// landed and what it holds:
//   "desktop-drop" {"x", "y" (CSS pixels in the view), "items": [{"path", "folder"}]}
// The page finds the target under the point and queues the uploads. Drags that start inside the window
// (the page's own drag and drop) pass to the web view as before.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.hpp"
#include "shell/test_hooks.hpp"

namespace k5::shell {

class DesktopDrops {
public:
    // Takes the drops of `view` (which outlives this object); with `hooks`, a "desktop-drop.json" renamed into
    // the hooks directory ({"x", "y", "uris"}) is dropped as a drop from the desktop would be.
    DesktopDrops(GtkWidget* view, EventSink& events, const std::optional<TestHooks>& hooks);
    ~DesktopDrops();
    DesktopDrops(const DesktopDrops&) = delete;
    DesktopDrops& operator=(const DesktopDrops&) = delete;

    // A drop of these URIs at (x, y): local files only ("file:" URIs), each said to be a folder or not;
    // answers whether anything was dropped.
    bool dropped(double x, double y, const std::vector<std::string>& uris);

private:
    static gboolean on_motion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
    static void on_leave(GtkWidget*, GdkDragContext* ctx, guint time, gpointer self);
    static gboolean on_drop(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
    static void on_data(GtkWidget*, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* data, guint info, guint time,
                        gpointer self);
    static void on_hook_file(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
    void watch_hooks();
    void drop_hook_request();

    GtkWidget* view_;
    EventSink& events_;
    std::optional<TestHooks> hooks_;
    std::vector<gulong> handlers_;
    GFileMonitor* hook_monitor_ = nullptr;
    double x_ = 0, y_ = 0;
};

}  // namespace k5::shell
