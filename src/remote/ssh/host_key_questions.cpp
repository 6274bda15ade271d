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
    const std::string id = new_uuid_v4();
    {
        std::lock_guard lock(mu_);
        if (closed_) return false;
        waiting_.emplace(id, std::nullopt);
    }
    bool trusted = false;
    if (events.emit("ssh-host-key-question", question_payload(id, question))) {
        std::unique_lock lock(mu_);
        answered_.wait_for(lock, limit_, [&] { return closed_ || waiting_[id].has_value(); });
        trusted = !closed_ && waiting_[id].value_or(false);
    }
    {
        std::lock_guard lock(mu_);
        waiting_.erase(id);
    }
    events.emit("ssh-host-key-question-ended", Json{{"question_id", id}});
    return trusted;
}

bool HostKeyQuestions::answer(const std::string& question_id, bool trust) {
    {
        std::lock_guard lock(mu_);
        auto it = waiting_.find(question_id);
        if (it == waiting_.end() || it->second) return false;
        it->second = trust;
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
