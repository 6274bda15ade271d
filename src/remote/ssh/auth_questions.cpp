#include "remote/ssh/auth_questions.hpp"

#include "core/ids.hpp"

namespace k5 {

std::optional<std::vector<SecretText>> AuthQuestions::ask(EventSink& events, const std::string& server_id,
                                                          const std::string& server_name, const SshPromptRound& round) {
    auto pending = std::make_shared<Pending>();
    pending->questions = round.prompts.size();
    std::string id = new_uuid_v4();
    {
        std::lock_guard lock(mu_);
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
                                                 {"prompts", prompts}});
    std::unique_lock lock(mu_);
    if (shown) answered_.wait_for(lock, limit_, [&] { return pending->done || closed_; });
    pending_.erase(id);
    if (!pending->done) return std::nullopt;
    return std::move(pending->answers);
}

bool AuthQuestions::answer(const std::string& prompt_id, std::optional<std::vector<SecretText>> answers) {
    std::lock_guard lock(mu_);
    auto it = pending_.find(prompt_id);
    if (it == pending_.end() || it->second->done) return false;
    if (answers && answers->size() != it->second->questions) return false;
    it->second->answers = std::move(answers);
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
