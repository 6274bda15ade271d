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
#include "core/serial_queues.hpp"

namespace k5 {

struct AppState;

// Task commands run on the runtime (the task pool, or the lane they were registered with); Inline ones
// answer on the caller's thread before dispatch() returns.
enum class CommandMode { Task, Inline };

// Whether a command's body reads the shared application state. Shared ones are refused until set-up gave
// the state; Unlocked ones read the open profile's data or sessions, and the one getter they may use for
// it refuses them until the profile is unlocked (that getter refuses every other command); the others
// (local files, generators) never look at it. Declared once, here at registration.
enum class StateAccess { Shared, Unlocked, None };

// Calls with the same value of the string argument `by` (a session id) take effect one after another, in
// the order they were made. Empty `by`: calls are independent.
struct CallOrder {
    std::string by;
};

// One answer per call: ok with the result, or not ok with the error text as a JSON string.
using CommandReply = std::function<void(bool ok, Json answer)>;

// What a running command may touch besides its arguments.
struct CommandContext {
    std::shared_ptr<AppState> shared_state;  // null only for commands registered with StateAccess::None
    EventSink& events;
    StateAccess access = StateAccess::None;  // as the command was registered
    const CommandReply* reply = nullptr;
    bool answers_later = false;
    AppState& state() const { return *shared_state; }
    // For a body that finishes without holding its worker (waiting on a session, say): it takes the reply,
    // which someone calls exactly once later, and what the body then returns is ignored.
    CommandReply answer_later() {
        answers_later = true;
        return *reply;
    }
};

// A body answers its JSON result or throws AppError / PlainError; the dispatcher turns either into text.
using CommandBody = std::function<Json(const CommandArgs&, CommandContext&)>;

struct CommandSpec {
    std::string name;
    CommandMode mode = CommandMode::Task;
    StateAccess state = StateAccess::Shared;
    Lane lane = Lane::Local;
    CommandBody body;
    CallOrder order;
};

class Dispatcher {
public:
    Dispatcher(EventSink& events, Runtime& runtime) : events_(events), runtime_(runtime), ordered_(runtime) {}

    // The one way to register a command. `name` must be in the command list and registered once
    // (std::logic_error otherwise); the table keeps the list's order whatever order the calls come in.
    // A command that waits on a peer names its lane: a call the lane cannot take is answered kTooManyPending
    // at once. Only unordered Task commands run in a lane.
    void add(std::string name, CommandMode mode, StateAccess state, Lane lane, CommandBody body, CallOrder order = {});
    void add(std::string name, CommandMode mode, StateAccess state, CommandBody body, CallOrder order = {}) {
        add(std::move(name), mode, state, Lane::Local, std::move(body), std::move(order));
    }
    void add(std::string name, CommandMode mode, CommandBody body, CallOrder order = {}) {
        add(std::move(name), mode, StateAccess::Shared, std::move(body), std::move(order));
    }
    void set_state(std::shared_ptr<AppState> state);

    // False, with no answer, when no registered name equals `name`. Inline commands run on the caller's
    // thread, tasks on the runtime (in call order per key for ordered ones).
    bool dispatch(const std::string& name, std::optional<Json> args, CommandReply reply);
    // dispatch(), answering "Command {} not found" for an unknown name.
    void invoke(const std::string& name, std::optional<Json> args, CommandReply reply);
    // invoke() for a caller that must never wait (the window's thread): inline commands go to the
    // runtime's quick pool instead of running here. Order among ordered calls is the order of submit().
    void submit(const std::string& name, std::optional<Json> args, CommandReply reply);

    std::vector<std::string> names() const;

private:
    enum class InlineOn { Caller, QuickPool };
    bool start(const std::string& name, std::optional<Json> args, CommandReply reply, InlineOn where);
    void run(const CommandSpec& spec, std::optional<Json> args, const CommandReply& reply);

    EventSink& events_;
    Runtime& runtime_;
    SerialQueues ordered_;
    std::vector<CommandSpec> commands_;
    mutable std::shared_mutex state_lock_;
    std::shared_ptr<AppState> state_;
};

}  // namespace k5
