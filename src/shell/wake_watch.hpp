#pragma once
// Tells the page when the machine comes back from suspend (logind's PrepareForSleep(false) on the system
// bus) or the network becomes available again (GLib's network monitor), so dropped sessions are retried at
// once instead of at their next pause. Lives on the GTK thread, as long as the window.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "shell/gobject_ptr.hpp"

namespace k5::shell {

class WakeWatch {
public:
    // `woke` gets "resume" or "network"; called on the GTK thread.
    explicit WakeWatch(std::function<void(const std::string& reason)> woke);
    ~WakeWatch();
    WakeWatch(const WakeWatch&) = delete;
    WakeWatch& operator=(const WakeWatch&) = delete;

    // Starts listening; no system bus (or no logind on it) leaves only the network monitor.
    void start();

private:
    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_sleep_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self);
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

    std::function<void(const std::string&)> woke_;
    GPtr<GCancellable> cancellable_{g_cancellable_new()};
    GPtr<GDBusConnection> bus_;
    guint subscription_ = 0;
    GNetworkMonitor* monitor_ = nullptr;  // GLib's own, not ours to free
    gulong network_handler_ = 0;
    bool network_was_available_ = true;
};

}  // namespace k5::shell
