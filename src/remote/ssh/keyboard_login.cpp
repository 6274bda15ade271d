#include "remote/ssh/keyboard_login.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace k5 {

namespace {

// Each step of "publickey,keyboard-interactive" and the like; a server never needs more.
constexpr int kMaxSteps = 4;
const std::string kKeyboard = "keyboard-interactive";

bool asks_password(const SshPromptRound::Prompt& p) {
    std::string lower = p.text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return !p.echo && lower.find("password") != std::string::npos && lower.find("one-time") == std::string::npos;
}

bool offers(const std::vector<std::string>& methods, const std::string& method) {
    return std::find(methods.begin(), methods.end(), method) != methods.end();
}

}  // namespace

bool only_password_questions(const SshPromptRound& round) {
    return !round.prompts.empty() && std::all_of(round.prompts.begin(), round.prompts.end(), asks_password);
}

std::optional<std::vector<SecretText>> KeyboardAnswers::operator()(const SshPromptRound& round) {
    if (password_ && !password_used_ && only_password_questions(round)) {
        password_used_ = true;  // a second password question means the first answer was refused
        std::vector<SecretText> answers;
        for (std::size_t i = 0; i < round.prompts.size(); ++i) answers.push_back(password_->clone());
        return answers;
    }
    return ask_(round);
}

void complete_login(SshConnection& conn, const std::string& user, const std::function<void()>& first, bool has_password,
                    const SshPromptResponder& answers) {
    std::vector<std::string> next;
    try {
        first();
        return;
    } catch (const SshAuthPartial& e) {
        next = e.next();
    } catch (const SshFailure& refused) {
        // A server that takes the password only as an answer to its question.
        if (!has_password || !offers(conn.auth_methods(), kKeyboard)) throw;
        try {
            conn.authenticate_keyboard(user, answers);
            return;
        } catch (const SshAuthPartial& e) {
            next = e.next();
        } catch (const SshFailure& e) {
            // The password refused both ways is said as before; anything else is news.
            if (std::string_view(e.what()).starts_with("Permission denied")) throw refused;
            throw;
        }
    }
    for (int step = 0; step < kMaxSteps; ++step) {
        if (!offers(next, kKeyboard)) break;
        try {
            conn.authenticate_keyboard(user, answers);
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
