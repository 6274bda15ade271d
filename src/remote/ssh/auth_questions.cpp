/*
 * Lets a login thread put questions to the person at the window and block for the answers: ask()
 * registers a Pending under a fresh id, emits the prompt and waits, while answer() from another
 * thread fills it and wakes the waiter; close() wakes all of them with nothing.
 */
#include "remote/ssh/auth_questions.hpp"

#include "core/ids.hpp"

namespace k5 {

std::optional<GivenAnswers> AuthQuestions::ask(EventSink& events, const std::string& server_id,
                                               const std::string& server_name, const SshPromptRound& round,
                                               bool offer_remember) {
    auto pending = std::make_shared<Pending>();
    pending->questions = round.prompts.size();
    pending->remember_offered = offer_remember;
    std::string id = new_uuid_v4();
    {
        std::lock_guard lock(mu_);
        // Once closed, no question is registered or shown, so the login gets nullopt at once.
        if (closed_) return std::nullopt;
        pending_[id] = pending;
    }
    Json prompts = Json::array();
    for (const auto& p : round.prompts) prompts.push_back({{"text", p.text}, {"echo", p.echo}});
    bool shown = events.emit("ssh-auth-prompt", {{"promptId", id},
                                                 {"serverId", server_id},
                                                 {"serverName", server_name},
                                                 {"name", round.name},
                                                 {"instruction", round.instruction},
                                                 {"prompts", prompts},
                                                 {"remember", offer_remember}});
    std::optional<GivenAnswers> given;
    {
        std::unique_lock lock(mu_);
        // When the event could not be shown nobody can answer, so there is no wait; otherwise the
        // wait ends on an answer, on close() or after limit_.
        if (shown) answered_.wait_for(lock, limit_, [&] { return pending->done || closed_; });
        // A late answer() then finds no id and gets false.
        pending_.erase(id);
        if (pending->done) given = std::move(pending->answers);
    }
    // A question the core gave up on (the limit, a profile closed) must not stay up in the window.
    events.emit("ssh-auth-prompt-ended", Json{{"promptId", id}});
    return given;
}

bool AuthQuestions::answer(const std::string& prompt_id, std::optional<std::vector<SecretText>> answers,
                           bool remember) {
    std::lock_guard lock(mu_);
    auto it = pending_.find(prompt_id);
    if (it == pending_.end() || it->second->done) return false;
    // A reply with the wrong count, say two answers to a one-question round, is refused and the
    // question keeps waiting.
    if (answers && answers->size() != it->second->questions) return false;
    if (answers) it->second->answers = GivenAnswers{std::move(*answers), remember && it->second->remember_offered};
    it->second->done = true;
    answered_.notify_all();
    return true;
}

void AuthQuestions::close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    answered_.notify_all();
}

}  // namespace k5
