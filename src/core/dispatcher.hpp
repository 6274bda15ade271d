#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/command_args.hpp"
#include "core/event_sink.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace k5 {

struct AppState;

// Task commands run on the thread pool; Inline ones answer on the caller's thread before dispatch() returns.
enum class CommandMode { Task, Inline };

// Whether a command's body reads the shared application state. Shared ones are refused until set-up gave
// the state; the others (file and session commands, generators) never look at it.
enum class StateAccess { Shared, None };

// What a running command may touch besides its arguments.
struct CommandContext {
    std::shared_ptr<AppState> shared_state;  // null only for commands registered with StateAccess::None
    EventSink& events;
    AppState& state() const { return *shared_state; }
};

// A body answers its JSON result or throws AppError / PlainError; the dispatcher turns either into text.
using CommandBody = std::function<Json(const CommandArgs&, CommandContext&)>;

// One answer per call: ok with the result, or not ok with the error text as a JSON string.
using CommandReply = std::function<void(bool ok, Json answer)>;

struct CommandSpec {
    std::string name;
    CommandMode mode = CommandMode::Task;
    StateAccess state = StateAccess::Shared;
    CommandBody body;
};

class Dispatcher {
public:
    Dispatcher(EventSink& events, Runtime& runtime) : events_(events), runtime_(runtime) {}

    // The one way to register a command. `name` must be in the command list and registered once
    // (std::logic_error otherwise); the table keeps the list's order whatever order the calls come in.
    void add(std::string name, CommandMode mode, StateAccess state, CommandBody body);
    void add(std::string name, CommandMode mode, CommandBody body) {
        add(std::move(name), mode, StateAccess::Shared, std::move(body));
    }
    void set_state(std::shared_ptr<AppState> state);

    // False, with no answer, when no registered name equals `name`.
    bool dispatch(const std::string& name, std::optional<Json> args, CommandReply reply);
    // dispatch(), answering "Command {} not found" for an unknown name.
    void invoke(const std::string& name, std::optional<Json> args, CommandReply reply);

    std::vector<std::string> names() const;

private:
    void run(const CommandSpec& spec, std::optional<Json> args, const CommandReply& reply);

    EventSink& events_;
    Runtime& runtime_;
    std::vector<CommandSpec> commands_;
    mutable std::shared_mutex state_lock_;
    std::shared_ptr<AppState> state_;
};

}  // namespace k5
