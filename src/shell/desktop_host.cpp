/*
 * Builds the host's parts from one set of test hooks and sends every bridge call the window
 * receives to route(). Members are constructed in declaration order, so hooks_ exists before the
 * opener and dialogs copy it, and window_ exists before shell_ takes it. create_window() must
 * precede start(), which must precede run().
 */
#include "shell/desktop_host.hpp"

#include <gtk/gtk.h>

namespace k5::shell {

DesktopHost::DesktopHost(const AppContext& context, Dispatcher& dispatcher, PageEventChannel& events, bool automation,
                         std::optional<std::string> launch_target)
    : dispatcher_(dispatcher),
      events_(events),
      automation_(automation),
      hooks_(test_hooks_from_env(automation)),
      opener_(hooks_),
      dialogs_(hooks_),
      window_(context, opener_, dialogs_, events,
              [this](const std::string& name, std::optional<Json> args, ShellReply reply) {
                  route(name, std::move(args), std::move(reply));
              }),
      shell_(window_, dialogs_, opener_, std::move(launch_target)),
      wake_([&events](const std::string& reason) {
          events.emit("system-woke", Json{{"reason", reason}});
      }) {}

void DesktopHost::create_window(const std::optional<std::filesystem::path>& data_dir) {
    window_.create(data_dir, automation_);
    // The dialogs can be parented only once the GTK window exists.
    dialogs_.set_parent(window_.gtk_window());
}

void DesktopHost::start() {
    window_.show_and_load();
    wake_.start();
}

void DesktopHost::take_addresses_from(SingleInstance& instance) {
    // The address itself stays with the shell operations; the event's payload is empty.
    instance.on_address([this](std::string address) {
        shell_.add_launch_target(std::move(address));
        events_.emit("launch-target", Json::object());
        gtk_window_present(window_.gtk_window());
    });
}

int DesktopHost::run() {
    gtk_main();
    return 0;
}

void DesktopHost::route(const std::string& name, std::optional<Json> args, ShellReply reply) {
    // A prefix test; shell calls without arguments get an empty object, while the dispatcher
    // receives the optional as it came.
    if (name.rfind("shell:", 0) == 0) {
        shell_.call(name, args.value_or(Json::object()), std::move(reply));
        return;
    }
    // Straight to the dispatcher: it never runs a body here, and it sees the calls in the order the page
    // made them, which the ordered (per-session) commands keep.
    dispatcher_.submit(name, std::move(args), std::move(reply));
}

}  // namespace k5::shell
