#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "shell/desktop_opener.hpp"
#include "shell/picked_paths.hpp"

namespace k5::shell {

// One answer per call: ok with the value, or not ok with the error text as a JSON string.
using ShellReply = std::function<void(bool ok, Json answer)>;

// The window operations the page may ask for.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void close() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void toggle_maximize() = 0;
    virtual bool is_maximized() const = 0;
    virtual void start_dragging() = 0;
    // While guarded, a close asked for by the window manager goes to the page as "window-close-requested"
    // instead of closing: the page asks the user and closes with "shell:window.close".
    virtual void guard_close(bool guarded) = 0;
};

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogRequest {
    bool save = false;
    bool multiple = false;
    bool directory = false;
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    std::vector<DialogFilter> filters;
};

struct ConfirmRequest {
    std::string message;
    std::optional<std::string> title;
    std::string kind = "info";  // "info" or "warning"
};

// Native dialogs; each answers once, on the main thread, without blocking it meanwhile.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The picked paths; empty when cancelled.
    virtual void pick_files(const FileDialogRequest& request, std::function<void(std::vector<std::string>)> done) = 0;
    virtual void confirm(const ConfirmRequest& request, std::function<void(bool)> done) = 0;
};

// The gate for "shell:" calls from the page: the granted operations run, everything else is refused.
// Runs on the GTK main thread.
class ShellOperations {
public:
    // `launch_target`: the ssh:// address the program was started with, handed to the page once.
    ShellOperations(WindowControl& window, Dialogs& dialogs, const DesktopOpener& opener,
                    std::optional<std::string> launch_target = std::nullopt)
        : window_(window), dialogs_(dialogs), opener_(opener) {
        if (launch_target) add_launch_target(std::move(*launch_target));
    }

    // An address a later start handed over; the page takes them in order, each once.
    void add_launch_target(std::string address);

    // `name` is the whole call name ("shell:window.close"); `args` the call's JSON object.
    void call(const std::string& name, const Json& args, ShellReply reply);

private:
    void file_dialog(const std::string& name, const Json& args, bool save, ShellReply& reply);

    WindowControl& window_;
    Dialogs& dialogs_;
    const DesktopOpener& opener_;
    PickedPaths picked_;
    std::deque<std::string> launch_targets_;
};

}  // namespace k5::shell
