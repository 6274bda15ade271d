/*
 * Keeps one running window per data folder over the session bus. The constructor registers a
 * GApplication named from the data folder, with a string-typed "open-address" action. In a later
 * process, where the name is held elsewhere, hand_over activates that action remotely and flushes
 * the bus. In the process holding the name, on_activate checks the address again and passes it to
 * the callback set by on_address. With no data folder or a failed registration, app_ stays empty
 * and hand_over returns false.
 */
#include "shell/single_instance.hpp"

#include "core/app_id.hpp"
#include "core/log.hpp"

namespace k5::shell {

namespace {

constexpr const char* kOpenAction = "open-address";
constexpr std::size_t kLongestAddress = 2048;

}  // namespace

bool is_launch_address(std::string_view text) {
    return text.size() <= kLongestAddress && text.size() > 6 && g_ascii_strncasecmp(text.data(), "ssh://", 6) == 0;
}

std::string instance_name(const std::filesystem::path& data_dir) {
    GPtr<gchar, g_free> digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, data_dir.c_str(), -1));
    // Only the first 16 hex characters of the SHA-256 are kept, giving kAppId + ".d" + 16 hex
    // characters.
    return std::string(kAppId) + ".d" + std::string(digest.get(), 16);
}

SingleInstance::SingleInstance(const std::optional<std::filesystem::path>& data_dir) {
    if (!data_dir) return;
    // Addresses travel as an action's string, not as GFiles: a GVfs on the desktop would turn ssh:// into
    // its own sftp:// locations on the way.
    app_.reset(g_application_new(instance_name(*data_dir).c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GPtr<GSimpleAction> action(g_simple_action_new(kOpenAction, G_VARIANT_TYPE_STRING));
    g_signal_connect(action.get(), "activate", G_CALLBACK(&SingleInstance::on_activate), this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(action.get()));
    GError* error = nullptr;
    // When registration fails, the error is logged and app_ is reset, so this start stands alone.
    if (!g_application_register(app_.get(), nullptr, &error)) {
        log_out(std::string("🪟 [instance] on our own: ") + error->message);
        g_error_free(error);
        app_.reset();
    }
}

bool SingleInstance::hand_over(const std::string& address) {
    // The call returns false when there is no application or when this process is the primary
    // instance, so the caller keeps running.
    if (!app_ || !g_application_get_is_remote(app_.get())) return false;
    g_action_group_activate_action(G_ACTION_GROUP(app_.get()), kOpenAction, g_variant_new_string(address.c_str()));
    // The call is queued on the bus connection; it has to leave before the process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app_.get()))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    log_out("🪟 [instance] the address went to the window already open");
    return true;
}

void SingleInstance::on_address(std::function<void(std::string)> opened) { opened_ = std::move(opened); }

void SingleInstance::on_activate(GSimpleAction*, GVariant* parameter, gpointer self) {
    auto* s = static_cast<SingleInstance*>(self);
    std::string address = g_variant_get_string(parameter, nullptr);
    // The address came from another process, so it is checked again here before use.
    if (!is_launch_address(address)) return log_out("🪟 [instance] a handed-over address was not ssh://; ignored");
    // Addresses that arrive before on_address has set a callback are dropped.
    if (s->opened_) s->opened_(std::move(address));
}

}  // namespace k5::shell
