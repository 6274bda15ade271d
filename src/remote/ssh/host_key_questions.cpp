/*
 * Turns host key checks into questions for the page and blocks each asking thread until answer(),
 * close() or the time limit ends its wait. All state sits under mu_: the waiting_ map from
 * question id to a shared Waiting record, and closed_. Each change a waiter could care about (an
 * answer, close(), the first asker finishing) is followed by notify_all on answered_.
 */
#include "remote/ssh/host_key_questions.hpp"

#include "core/ids.hpp"

namespace k5 {

namespace {

Json question_payload(const std::string& id, const HostKeyQuestion& q) {
    return {{"question_id", id},
            {"server_id", q.server_id},
            {"server_name", q.server_name},
            {"host", q.host},
            {"port", q.port},
            {"jump_host", q.jump_host},
            {"key_type", q.key.type},
            {"fingerprint", q.key.fingerprint},
            {"randomart", q.key.randomart},
            {"known_key_types", q.known_key_types}};
}

}  // namespace

bool HostKeyQuestions::ask(EventSink& events, const HostKeyQuestion& question) {
    // Two asks share a question only when host, port, key type and fingerprint all match.
    const std::string about =
        question.host + " " + std::to_string(question.port) + " " + question.key.type + " " + question.key.fingerprint;
    std::string id;
    // Shared so that joiners keep the record after the first asker erases it from waiting_.
    auto waiting = std::make_shared<Waiting>(Waiting{about, std::nullopt, false});
    {
        std::unique_lock lock(mu_);
        if (closed_) return false;
        for (const auto& [other_id, other] : waiting_)
            if (other->about == about && !other->trust) return join(lock, other);
        id = new_uuid_v4();
        waiting_.emplace(id, waiting);
    }
    bool trusted = false;
    // When the event cannot reach the page, there is no wait and the result stays false.
    if (events.emit("ssh-host-key-question", question_payload(id, question))) {
        std::unique_lock lock(mu_);
        answered_.wait_for(lock, limit_, [&] { return closed_ || waiting->trust.has_value(); });
        // close() wins even over an answer already given.
        trusted = !closed_ && waiting->trust.value_or(false);
    }
    {
        std::lock_guard lock(mu_);
        // Wakes the joiners; those that saw no answer return false.
        waiting->ended = true;
        waiting_.erase(id);
    }
    answered_.notify_all();
    events.emit("ssh-host-key-question-ended", Json{{"question_id", id}});
    return trusted;
}

bool HostKeyQuestions::join(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Waiting>& waiting) {
    ++waiting->askers;
    answered_.wait_for(lock, limit_, [&] { return closed_ || waiting->trust.has_value() || waiting->ended; });
    --waiting->askers;
    return !closed_ && waiting->trust.value_or(false);
}

std::size_t HostKeyQuestions::waiting() {
    std::lock_guard lock(mu_);
    std::size_t count = 0;
    for (const auto& [id, waiting] : waiting_) count += waiting->askers;
    return count;
}

bool HostKeyQuestions::answer(const std::string& question_id, bool trust) {
    {
        std::lock_guard lock(mu_);
        auto it = waiting_.find(question_id);
        // Only the first answer counts; a second one for the same id is refused.
        if (it == waiting_.end() || it->second->trust) return false;
        it->second->trust = trust;
    }
    answered_.notify_all();
    return true;
}

void HostKeyQuestions::close() {
    {
        std::lock_guard lock(mu_);
        closed_ = true;
    }
    answered_.notify_all();
}

}  // namespace k5
