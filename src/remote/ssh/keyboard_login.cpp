#include "remote/ssh/keyboard_login.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace k5 {

namespace {

// Each step of "publickey,keyboard-interactive" and the like; a server never needs more.
constexpr int kMaxSteps = 4;
// Tries of keyboard-interactive when the server refuses the person's answers, as OpenSSH's
// NumberOfPasswordPrompts.
constexpr int kTries = 3;
const std::string kKeyboard = "keyboard-interactive";

bool asks_password(const SshPromptRound::Prompt& p) {
    std::string lower = p.text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return !p.echo && lower.find("password") != std::string::npos && lower.find("one-time") == std::string::npos;
}

bool offers(const std::vector<std::string>& methods, const std::string& method) {
    return std::find(methods.begin(), methods.end(), method) != methods.end();
}

bool is_refusal(const SshFailure& e) { return std::string_view(e.what()).starts_with("Permission denied"); }

// Keyboard-interactive until the server takes it, asks for more (SshAuthPartial), or refuses what no person
// answered; refused answers of the person are asked again, kTries times in all.
void keyboard_login(SshConnection& conn, const std::string& user, KeyboardAnswers& answers) {
    for (int attempt = 1;; ++attempt) {
        try {
            conn.authenticate_keyboard(user, std::ref(answers));
            return;
        } catch (const SshAuthPartial&) {
            throw;
        } catch (const SshFailure& e) {
            if (!is_refusal(e) || !answers.person_answered()) throw;
            if (attempt == kTries)
                throw SshFailure("the server refused the answers to its questions, " + std::to_string(kTries) +
                                 " times");
            answers.try_again();
        }
    }
}

}  // namespace

bool only_password_questions(const SshPromptRound& round) {
    return !round.prompts.empty() && std::all_of(round.prompts.begin(), round.prompts.end(), asks_password);
}

void KeyboardAnswers::try_again() {
    password_used_ = false;
    person_answered_ = false;
    refused_ = true;
}

std::optional<std::vector<SecretText>> KeyboardAnswers::operator()(const SshPromptRound& round) {
    if (password_ && !password_used_ && only_password_questions(round)) {
        password_used_ = true;  // a second password question means the first answer was refused
        std::vector<SecretText> answers;
        for (std::size_t i = 0; i < round.prompts.size(); ++i) answers.push_back(password_->clone());
        return answers;
    }
    if (!refused_) {
        person_answered_ = true;
        return ask_(round);
    }
    SshPromptRound again = round;
    again.instruction = std::string(kRefused) + (round.instruction.empty() ? "" : "\n" + round.instruction);
    refused_ = false;
    person_answered_ = true;
    return ask_(again);
}

void complete_login(SshConnection& conn, const std::string& user, const std::function<void()>& first,
                    KeyboardAnswers& answers) {
    std::vector<std::string> next;
    try {
        first();
        return;
    } catch (const SshAuthPartial& e) {
        next = e.next();
    } catch (const SshFailure& refused) {
        // A server that takes the password only as an answer to its question.
        if (!answers.has_password() || !offers(conn.auth_methods(), kKeyboard)) throw;
        try {
            keyboard_login(conn, user, answers);
            return;
        } catch (const SshAuthPartial& e) {
            next = e.next();
        } catch (const SshFailure& e) {
            // The password refused both ways is said as before; anything else is news.
            if (is_refusal(e)) throw refused;
            throw;
        }
    }
    for (int step = 0; step < kMaxSteps; ++step) {
        if (!offers(next, kKeyboard)) break;
        try {
            keyboard_login(conn, user, answers);
            return;
        } catch (const SshAuthPartial& e) {
            next = e.next();
        }
    }
    std::string methods;
    for (const auto& m : next) methods += (methods.empty() ? "" : ",") + m;
    throw SshFailure("the server asks for more than this server's login gives (it offers " + methods + ")");
}

void login_asking_password(SshConnection& conn, const std::string& user, const SshPromptResponder& answers,
                           const std::function<std::optional<SecretText>()>& ask_password) {
    bool asked = false;
    try {
        conn.authenticate_keyboard(user, [&](const SshPromptRound& round) {
            asked = true;
            return answers(round);
        });
        return;
    } catch (const SshAuthPartial&) {
        throw;
    } catch (const SshFailure&) {
        // Questions asked and answered wrongly are the login's answer; a server that would not ask any may
        // still take the password by its own method.
        if (asked || !offers(conn.auth_methods(), "password")) throw;
    }
    auto password = ask_password();
    if (!password) throw SshFailure("the login was cancelled");
    conn.authenticate_password(user, password->view());
}

}  // namespace k5
