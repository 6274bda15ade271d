// K5-WorkSpace: start-up. Builds the desktop shell, installs the command dispatcher, builds the application
// context on a thread of its own, creates the window "main", runs the set-up step and hands the main thread
// to the GTK main loop. Fatal start-up failures exit with status 101.
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "app/command_line.hpp"
#include "app/setup.hpp"
#include "commands/commands.hpp"
#include "core/dispatcher.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/runtime.hpp"
#include "shell/app_context.hpp"
#include "shell/desktop_host.hpp"
#include "shell/event_channel.hpp"
#include "shell/render_policy.hpp"
#include "shell/single_instance.hpp"

namespace k5 {

namespace {

constexpr int kFatalStatus = 101;

[[noreturn]] void fatal(const std::string& message) {
    log_err(message);
    std::fflush(stdout);
    std::_Exit(kFatalStatus);
}

// Ends the process without running static destructors: worker threads may still be inside commands.
[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

// --help and --version answer, and a command line not understood is refused, before anything else is done.
void answer_command_line(const CommandLine& line) {
    switch (line.action) {
        case CommandLine::Action::Help:
            std::fputs(help_text().c_str(), stdout);
            end_process(0);
        case CommandLine::Action::Version:
            std::fputs(version_text().c_str(), stdout);
            end_process(0);
        case CommandLine::Action::Refuse:
            std::fputs(line.refusal.c_str(), stderr);
            end_process(kUsageStatus);
        case CommandLine::Action::Run:
            return;
    }
}

}  // namespace

// The program's entry: does not return.
[[noreturn]] void run(int argc, char** argv) {
    const CommandLine line = parse_command_line(std::span<char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    answer_command_line(line);
    const std::optional<std::string>& launch_target = line.launch_target;

    // A window already open on the same data takes the address (and is raised); this start ends.
    const std::optional<std::filesystem::path> data_dir = resolve_app_data_dir();
    auto* instance = new shell::SingleInstance(data_dir);
    if (launch_target && instance->hand_over(*launch_target)) end_process(0);

    // The dispatcher and the events it sends to the page; both live as long as the process.
    auto* events = new shell::PageEventChannel();
    auto* dispatcher = new Dispatcher(*events, Runtime::shared());
    register_all_commands(*dispatcher);

    shell::AppContext context;
    shell::ThreadOutcome built = shell::run_on_thread_with_stack(
        shell::kContextThreadStack, [&] { context = shell::build_app_context(shell::embedded_ui_files()); });
    if (built.create_error) fatal("unable to create thread with 8MiB stack: " + os_error_text(built.create_error));
    if (built.ended_abnormally) fatal("the generated application context failed during its creation");

    if (!gtk_init_check(&argc, &argv))
        fatal("error while running application: cannot open the display (is DISPLAY set?)");
    // Before the first web view: WebKit reads its renderer variable once, when the view is made.
    shell::apply_dmabuf_renderer_policy();
    auto* host = new shell::DesktopHost(context, *dispatcher, *events, line.automation, launch_target);
    host->create_window(data_dir);
    host->take_addresses_from(*instance);

    // The set-up step: the data directory, the profile registry, the one shared state. The page is loaded
    // only afterwards, so no command ever runs without the state.
    try {
        dispatcher->set_state(setup_app_state(data_dir, events));
    } catch (const std::exception& e) {
        fatal(std::string("Failed to setup app: error encountered during setup hook: ") + e.what());
    }

    host->start();
    end_process(host->run());
}

}  // namespace k5

int main(int argc, char** argv) {
    // Terminal output passes through many threads; with a heap per thread each keeps what a burst left.
    mallopt(M_ARENA_MAX, 4);
    // Fixed thresholds: left to adapt, one large buffer freed raises them to tens of MiB, and then a thread
    // heap's free top (what a burst left) is never given back, not even by malloc_trim. Large buffers
    // (event batches, channel reads) come from mmap and go back when freed.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    k5::run(argc, argv);
}
