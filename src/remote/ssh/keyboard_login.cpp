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

bool offers_keyboard(const std::vector<std::string>& methods) {
    return std::find(methods.begin(), methods.end(), kKeyboard) != methods.end();
}

}  // namespace

std::optional<std::vector<SecretText>> KeyboardAnswers::operator()(const SshPromptRound& round) {
    bool only_password = std::all_of(round.prompts.begin(), round.prompts.end(), asks_password);
    if (password_ && !password_used_ && only_password) {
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
        if (!has_password || !offers_keyboard(conn.auth_methods())) throw;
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
        if (!offers_keyboard(next)) break;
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

}  // namespace k5
