#pragma once
#include <optional>
#include <string>

#include "core/dispatcher.hpp"
#include "shell/app_context.hpp"
#include "shell/desktop_opener.hpp"
#include "shell/event_channel.hpp"
#include "shell/main_window.hpp"
#include "shell/native_dialogs.hpp"
#include "shell/shell_operations.hpp"
#include "shell/single_instance.hpp"
#include "shell/test_hooks.hpp"
#include "shell/wake_watch.hpp"

namespace k5::shell {

// Our desktop shell: the window "main" with the app's page, and the road of every bridge call. Shell
// operations are answered on the GTK thread; core commands are handed to the dispatcher, which runs every
// body on a worker, so not even an inline command holds up the window. Lives as long as the process.
class DesktopHost {
public:
    // `launch_target`: an ssh:// address from the command line, for the page to connect to.
    DesktopHost(const AppContext& context, Dispatcher& dispatcher, PageEventChannel& events, bool automation,
                std::optional<std::string> launch_target = std::nullopt);

    // The window "main" and its web view, before set-up; nothing is loaded yet.
    void create_window(const std::optional<std::filesystem::path>& data_dir);
    // After set-up: shows the window and loads the app.
    void start();
    // Addresses later starts hand over go to the page, and the window is raised.
    void take_addresses_from(SingleInstance& instance);
    // Runs the GTK main loop until the window has closed; the exit status.
    int run();

private:
    void route(const std::string& name, std::optional<Json> args, ShellReply reply);

    Dispatcher& dispatcher_;
    PageEventChannel& events_;
    bool automation_;
    std::optional<TestHooks> hooks_;
    // The shell services, in the order start-up registers them: opener, dialogs, text files (the picked
    // paths of ShellOperations) and the operating-system facts (a page script). There is no updater.
    DesktopOpener opener_;
    NativeDialogs dialogs_;
    MainWindow window_;
    ShellOperations shell_;
    WakeWatch wake_;  // "system-woke" to the page: after a suspend, or once the network is back
};

}  // namespace k5::shell
