/*
 * Keeps the command table and routes each call. add() checks a name against kCommandNames and
 * inserts it in that list's order. start() finds the spec and then chooses where the call runs:
 * inline on the caller, on the quick pool, in a per-key serial queue, or on its lane. run() takes
 * a snapshot of the shared state and decodes the arguments. It then turns the body's result or
 * exception into one reply, unless the body took answer_later().
 */
#include "core/dispatcher.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/command_names.hpp"
#include "core/echoed.hpp"

namespace k5 {

namespace {
// This is a linear scan of the fixed list. A name that is not in it is a programming error, so it
// throws std::logic_error rather than reporting a caller error.
std::size_t position_of(const std::string& name) {
    for (std::size_t i = 0; i < kCommandNames.size(); ++i)
        if (kCommandNames[i] == name) return i;
    throw std::logic_error("command " + name + " is not in the command list");
}
}  // namespace

// Kept sorted by the list's order, whatever order the subsystems register in.
void Dispatcher::add(std::string name, CommandMode mode, StateAccess state, Lane lane, CommandBody body,
                     CallOrder order) {
    std::size_t pos = position_of(name);
    // start() sends inline and ordered calls to the quick pool or to the serial queues and never
    // consults their lane, so only unordered Task commands may name a non-Local lane.
    if (lane != Lane::Local && (mode != CommandMode::Task || !order.by.empty()))
        throw std::logic_error("command " + name + " cannot run in a lane: only unordered tasks do");
    for (const auto& c : commands_)
        if (c.name == name) throw std::logic_error("command " + name + " registered twice");
    // The new spec goes before the first entry whose list position is later. So registering
    // "logout" after "create_server" still places it ahead of "create_server".
    auto at = std::find_if(commands_.begin(), commands_.end(),
                           [&](const CommandSpec& c) { return position_of(c.name) > pos; });
    commands_.insert(at, CommandSpec{std::move(name), mode, state, lane, std::move(body), std::move(order)});
}

void Dispatcher::set_state(std::shared_ptr<AppState> state) {
    std::unique_lock lock(state_lock_);
    if (!state_) state_ = std::move(state);  // managed once; a second registration is ignored
}

std::vector<std::string> Dispatcher::names() const {
    std::vector<std::string> out;
    for (const auto& c : commands_) out.push_back(c.name);
    return out;
}

bool Dispatcher::dispatch(const std::string& name, std::optional<Json> args, CommandReply reply) {
    return start(name, std::move(args), std::move(reply), InlineOn::Caller);
}

void Dispatcher::invoke(const std::string& name, std::optional<Json> args, CommandReply reply) {
    // dispatch() returns false without replying, so invoke() supplies the not-found answer itself.
    if (!dispatch(name, std::move(args), reply)) reply(false, Json("Command " + echoed(name) + " not found"));
}

void Dispatcher::submit(const std::string& name, std::optional<Json> args, CommandReply reply) {
    if (!start(name, std::move(args), reply, InlineOn::QuickPool))
        reply(false, Json("Command " + echoed(name) + " not found"));
}

bool Dispatcher::start(const std::string& name, std::optional<Json> args, CommandReply reply, InlineOn where) {
    auto it = std::find_if(commands_.begin(), commands_.end(), [&](const CommandSpec& c) { return c.name == name; });
    if (it == commands_.end()) return false;
    const CommandSpec& spec = *it;
    if (spec.mode == CommandMode::Inline && where == InlineOn::Caller) {
        run(spec, std::move(args), reply);
        return true;
    }
    // A call without the key (or with a malformed one) fails in its body; it needs no turn of its own.
    std::string order_key;
    // The key is built as "by:value". For example, by "session_id" with value "abc" gives
    // "session_id:abc". A missing or non-string value leaves it empty, so the call runs unordered.
    if (!spec.order.by.empty() && args && args->is_object()) {
        auto found = args->find(spec.order.by);
        if (found != args->end() && found->is_string()) order_key = spec.order.by + ":" + found->get<std::string>();
    }
    // The task holds a reference into commands_. So registration must be finished before calls
    // start, because an insertion can move the elements.
    auto task = [this, &spec, args = std::move(args), reply]() mutable { run(spec, std::move(args), reply); };
    if (spec.mode == CommandMode::Inline)
        runtime_.spawn_quick(std::move(task));
    else if (!order_key.empty())
        ordered_.post(order_key, std::move(task));
    else if (!runtime_.try_spawn(spec.lane, std::move(task)))
        reply(false, Json(kTooManyPending));
    return true;
}

void Dispatcher::run(const CommandSpec& spec, std::optional<Json> args, const CommandReply& reply) {
    std::shared_ptr<AppState> state;
    {
        // Copies the pointer under the shared lock, so the body keeps the state alive without
        // holding the lock.
        std::shared_lock lock(state_lock_);
        state = state_;
    }
    // Commands registered with StateAccess::None run even before set_state(), with a null
    // shared_state.
    if (spec.state != StateAccess::None && !state) {
        reply(false, Json("state not managed for field `state` on command `" + spec.name +
                          "`. You must call `.manage()` before using this command"));
        return;
    }
    try {
        CommandArgs decoded(spec.name, std::move(args));
        CommandContext ctx{state, events_, spec.state, &reply};
        Json result = spec.body(decoded, ctx);
        // If the body called answer_later(), its return value is dropped and whoever holds the
        // reply must answer.
        if (!ctx.answers_later) reply(true, std::move(result));
    } catch (...) {
        reply(false, Json(failure_text(std::current_exception())));
    }
}

}  // namespace k5
