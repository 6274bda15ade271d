#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/event_sink.hpp"
#include "remote/ssh/host_trust.hpp"

namespace k5 {

// Host key questions waiting for the user. A question goes to the page as the event
// "ssh-host-key-question" and its answer comes back through answer(); the asking connect waits on its own
// thread (a connect lane), never on a connection's owner thread. Every question ends with the event
// "ssh-host-key-question-ended", however it ended. Connects that meet the same key of the same host while its
// question waits (two clicks, a terminal and a file manager opened together) share that one question.
class HostKeyQuestions {
public:
    // The server gives a login this long at most (OpenSSH's LoginGraceTime is 120 s by default), so a
    // question left open longer could only be answered for a connection already gone.
    static constexpr std::chrono::seconds kDefaultLimit{110};

    explicit HostKeyQuestions(std::chrono::milliseconds limit = kDefaultLimit) : limit_(limit) {}

    // True when the user trusts the key; false when they decline, the event cannot reach the page, the
    // time runs out, or close() comes first.
    bool ask(EventSink& events, const HostKeyQuestion& question);
    // False when no question of that id waits (answered already, timed out, or never asked).
    bool answer(const std::string& question_id, bool trust);
    // How many asks wait for an answer, shared questions counted once per asker.
    std::size_t waiting();
    // Declines every waiting question, and every later one.
    void close();

private:
    struct Waiting {
        std::string about;  // host, port, key type and fingerprint
        std::optional<bool> trust;
        bool ended = false;  // its asker stopped waiting
        std::size_t askers = 1;
    };
    // Waits for the question the first asker showed; the asker's own result comes from its own wait.
    bool join(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Waiting>& waiting);

    std::chrono::milliseconds limit_;
    std::mutex mu_;
    std::condition_variable answered_;
    std::map<std::string, std::shared_ptr<Waiting>> waiting_;
    bool closed_ = false;
};

}  // namespace k5
