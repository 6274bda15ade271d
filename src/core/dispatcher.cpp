#include "core/dispatcher.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/command_names.hpp"

namespace k5 {

namespace {
std::size_t position_of(const std::string& name) {
    for (std::size_t i = 0; i < kCommandNames.size(); ++i)
        if (kCommandNames[i] == name) return i;
    throw std::logic_error("command " + name + " is not in the command list");
}
}  // namespace

// Kept sorted by the list's order, whatever order the subsystems register in.
void Dispatcher::add(std::string name, CommandMode mode, StateAccess state, CommandBody body) {
    std::size_t pos = position_of(name);
    for (const auto& c : commands_)
        if (c.name == name) throw std::logic_error("command " + name + " registered twice");
    auto at = std::find_if(commands_.begin(), commands_.end(),
                           [&](const CommandSpec& c) { return position_of(c.name) > pos; });
    commands_.insert(at, CommandSpec{std::move(name), mode, state, std::move(body)});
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
    for (const auto& spec : commands_) {
        if (spec.name != name) continue;
        if (spec.mode == CommandMode::Inline) {
            run(spec, std::move(args), reply);
        } else {
            runtime_.spawn([this, &spec, args = std::move(args), reply = std::move(reply)]() mutable {
                run(spec, std::move(args), reply);
            });
        }
        return true;
    }
    return false;
}

void Dispatcher::invoke(const std::string& name, std::optional<Json> args, CommandReply reply) {
    if (!dispatch(name, std::move(args), reply)) reply(false, Json("Command " + name + " not found"));
}

void Dispatcher::run(const CommandSpec& spec, std::optional<Json> args, const CommandReply& reply) {
    std::shared_ptr<AppState> state;
    {
        std::shared_lock lock(state_lock_);
        state = state_;
    }
    if (spec.state == StateAccess::Shared && !state) {
        reply(false, Json("state not managed for field `state` on command `" + spec.name +
                          "`. You must call `.manage()` before using this command"));
        return;
    }
    Json result;
    try {
        CommandArgs decoded(spec.name, std::move(args));
        CommandContext ctx{state, events_};
        result = spec.body(decoded, ctx);
    } catch (...) {
        reply(false, Json(failure_text(std::current_exception())));
        return;
    }
    reply(true, std::move(result));
}

}  // namespace k5
