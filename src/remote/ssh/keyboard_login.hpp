#pragma once
// The end of a login when the server wants more than the saved method gives it: keyboard-interactive
// questions (a one-time code, a password asked as a question), answered in the order the server allows.
#include <functional>
#include <optional>
#include <string>

#include "core/secret.hpp"
#include "remote/ssh/connection.hpp"

namespace k5 {

// True when every question of the round asks for the login's password (hidden, and not a one-time one).
bool only_password_questions(const SshPromptRound& round);

// Answers one login's keyboard-interactive rounds: the saved password answers, once a try, a round whose every
// question is a hidden password question; every other round goes to `ask` (the person at the window).
class KeyboardAnswers {
public:
    // Put before the server's instruction when the person is asked again.
    static constexpr const char* kRefused = "The server refused the answers given. Try again.";

    KeyboardAnswers(const SecretText* password, SshPromptResponder ask) : password_(password), ask_(std::move(ask)) {}
    std::optional<std::vector<SecretText>> operator()(const SshPromptRound& round);

    bool has_password() const { return password_ != nullptr; }
    // Whether the person answered a round in this try.
    bool person_answered() const { return person_answered_; }
    // A new try after the server refused the person's answers (a mistyped code): the saved password answers
    // again, and the person's next round says that the answers were refused.
    void try_again();

private:
    const SecretText* password_;  // the caller's, kept until the login ends; null when none is saved
    bool password_used_ = false;
    bool person_answered_ = false;
    bool refused_ = false;
    SshPromptResponder ask_;
};

// Runs `first` (the login's own method). When the server then asks for keyboard-interactive as well, or a
// saved password is refused as "password" by a server that takes keyboard-interactive, goes on with it,
// answered by `answers`; answers the person gave and the server refused are asked again, as OpenSSH's client
// does, up to 3 tries. Throws SshFailure as the connection's authenticate calls do.
void complete_login(SshConnection& conn, const std::string& user, const std::function<void()>& first,
                    KeyboardAnswers& answers);

// A password login with no password saved: keyboard-interactive first, so that a server that asks for the
// password as one of its questions asks it in its own words and order (answered by `answers`); a server that
// does not take that gets the password from `ask_password` (nullopt: cancelled) for the "password" method.
// Throws as complete_login's `first` may.
void login_asking_password(SshConnection& conn, const std::string& user, const SshPromptResponder& answers,
                           const std::function<std::optional<SecretText>()>& ask_password);

}  // namespace k5
