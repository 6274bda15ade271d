#pragma once
// The questions a login puts to the person at the window (a keyboard-interactive round: a one-time code,
// a password asked again; a password that is not saved), sent as "ssh-auth-prompt" events and answered by
// id; "ssh-auth-prompt-ended" follows each, however it ended. The login waits on its connect lane, never
// longer than the limit; the answers are handed over once and never kept.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.hpp"
#include "core/secret.hpp"
#include "remote/ssh/connection.hpp"

namespace k5 {

// The person's answers, in the questions' order; `remember`: they asked for the password to be saved.
struct GivenAnswers {
    std::vector<SecretText> answers;
    bool remember = false;
};

class AuthQuestions {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{std::chrono::minutes(3)};
    explicit AuthQuestions(std::chrono::milliseconds limit = kDefaultLimit) : limit_(limit) {}

    // Shows `round` for the server and waits for its answers; nullopt when the person declines, the limit
    // passes, the page cannot be reached or close() is called. `offer_remember`: the window offers to save
    // the answer as the server's password (unticked until the person ticks it).
    std::optional<GivenAnswers> ask(EventSink& events, const std::string& server_id, const std::string& server_name,
                                    const SshPromptRound& round, bool offer_remember = false);
    // The person's answers (nullopt: declined). False when no question of that id waits any more, or the
    // answers do not match its questions. `remember` counts only where it was offered.
    bool answer(const std::string& prompt_id, std::optional<std::vector<SecretText>> answers, bool remember = false);
    // Declines every waiting question; later ones are declined at once.
    void close();

private:
    struct Pending {
        std::size_t questions = 0;
        bool remember_offered = false;
        bool done = false;
        std::optional<GivenAnswers> answers;
    };
    const std::chrono::milliseconds limit_;
    std::mutex mu_;
    std::condition_variable answered_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;  // under mu_
    bool closed_ = false;                                      // under mu_
};

}  // namespace k5
