/*
 * Turns system resume and the return of the network into calls of `woke_`. start() requests the
 * system bus asynchronously and connects to GLib's network monitor. Once the bus arrives, on_bus
 * subscribes to logind's PrepareForSleep, and a signal carrying false reports "resume". A change
 * of the network from unavailable to available reports "network". The destructor cancels a bus
 * request still pending and removes the subscription and the signal handler, so no callback
 * reaches a destroyed watch.
 */
#include "shell/wake_watch.hpp"

#include "core/log.hpp"

namespace k5::shell {

WakeWatch::WakeWatch(std::function<void(const std::string&)> woke) : woke_(std::move(woke)) {}

WakeWatch::~WakeWatch() {
    g_cancellable_cancel(cancellable_.get());
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (monitor_ && network_handler_) g_signal_handler_disconnect(monitor_, network_handler_);
}

void WakeWatch::start() {
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), &WakeWatch::on_bus, this);
    monitor_ = g_network_monitor_get_default();
    if (!monitor_) return;
    // The state at start is recorded so that the first change can be compared with it.
    network_was_available_ = g_network_monitor_get_network_available(monitor_);
    network_handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(&WakeWatch::on_network_changed), this);
}

// Cancelled (the watch is gone) or failed: nothing more to listen to there.
void WakeWatch::on_bus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        // A cancelled request is the destructor's doing and is not logged. This path returns
        // before `self` is used, because the watch may already be gone.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            log_out(std::string("💤 [wake] no system bus, so no resume signal: ") + error->message);
        g_error_free(error);
        return;
    }
    auto* w = static_cast<WakeWatch*>(self);
    w->bus_.reset(bus);
    // Any sender: a forged signal can only bring a retry forward.
    w->subscription_ = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &WakeWatch::on_sleep_signal, w, nullptr);
}

void WakeWatch::on_sleep_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self) {
    // Parameters of any other type are ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = FALSE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    // True means the machine is about to sleep and is ignored; only false, the wake, is reported.
    if (!going_to_sleep) static_cast<WakeWatch*>(self)->woke_("resume");
}

// Only the change to available matters: a network that goes away has nothing to retry on.
void WakeWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    auto* w = static_cast<WakeWatch*>(self);
    bool was = w->network_was_available_;
    w->network_was_available_ = available;
    if (available && !was) w->woke_("network");
}

}  // namespace k5::shell
