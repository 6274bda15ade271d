// Keyboard-interactive logins against a real sshd whose logins go through PAM: one-time codes from
// pam_oath (computed here with oathtool), the system password from pam_unix, alone, one after the other,
// after a public key, and behind a jump host; and an asyncssh server that asks too much or refuses a code.
#include "remote/ssh/keyboard_login.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "remote/ssh/ssh_manager.hpp"
#include "remote/ssh/tcp_connect.hpp"
#include "support/asyncssh_server.hpp"
#include "support/error_text.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::SshdServer;

// The same secret goes into pam_oath's users file and into oathtool's command line, so the code
// computed here is one the server checks against.
const char* const kOathSecret = "3132333435363738393031323334353637383930";
// These module names are written into the PAM stack and also compared to decide which line gets
// pam_oath's options.
const char* const kOath = "pam_oath.so";
const char* const kUnix = "pam_unix.so";

// An sshd whose logins ask PAM, under a service of its own whose auth stack runs `modules` in turn.
class PamSshd {
public:
    // Writes a PAM service file under /etc/pam.d with one "auth required" line per module, in the
    // order given. Account and session are permitted and password changes denied. It then starts
    // an sshd that uses that service and requires the given AuthenticationMethods.
    PamSshd(std::vector<const char*> modules, const std::string& methods) {
        // The process id and a per-process counter keep service files apart between parallel test
        // processes and between several PamSshd in one test.
        static int count = 0;
        service_ = "k5-kbd-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        std::ofstream pam("/etc/pam.d/" + service_);
        for (const char* m : modules) {
            pam << "auth required " << m;
            // Only pam_oath takes options: the users file in this object's temporary folder, and a
            // window of 20.
            if (std::string(m) == kOath)
                pam << " usersfile=" << (users_.path() / "users.oath").string() << " window=20";
            pam << "\n";
        }
        pam << "account required pam_permit.so\nsession required pam_permit.so\npassword required pam_deny.so\n";
        pam.close();
        // One TOTP entry for the test user: 30-second steps, 6 digits, no PIN, the shared secret.
        std::ofstream(users_.path() / "users.oath")
            << "HOTP/T30/6 " << SshdServer::kUser << " - " << kOathSecret << "\n";
        test::SshdOptions options;
        options.pam_service = service_;
        options.extra_config = "AuthenticationMethods " + methods + "\n";
        sshd_ = std::make_unique<SshdServer>(options);
    }
    // The sshd is stopped before its PAM service file is removed, so no running server is left
    // with a missing service.
    ~PamSshd() {
        sshd_.reset();
        std::filesystem::remove("/etc/pam.d/" + service_);
    }
    SshdServer& sshd() { return *sshd_; }

private:
    std::string service_;
    // Declared before sshd_, so the users file outlives the server even without the explicit
    // reset.
    test::TempDir users_;
    std::unique_ptr<SshdServer> sshd_;
};

// Runs oathtool for the current TOTP code and keeps its first line without the line end. If popen
// fails or prints nothing, the code is empty and the login is refused.
std::string current_code() {
    std::string command = std::string("/usr/bin/oathtool --totp ") + kOathSecret;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[32] = {};
    std::string code = p && std::fgets(buf, sizeof buf, p) ? buf : "";
    if (p) ::pclose(p);
    while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
    return code;
}

// pam_oath's question is told apart by the text "One-time password"; every other prompt counts as
// the password question.
bool is_code_question(const SshPromptRound::Prompt& p) { return p.text.find("One-time password") != std::string::npos; }

// Answers as a person would: the code to the code question, the password to any other; records each round.
struct Person {
    std::vector<SshPromptRound> rounds;
    // Computed once when the Person is made, so every round of one login gets the same code.
    std::string code = current_code();
    // Records the round and gives one answer per prompt; it never returns nullopt, so it never
    // cancels.
    std::optional<std::vector<SecretText>> operator()(const SshPromptRound& round) {
        rounds.push_back(round);
        std::vector<SecretText> answers;
        for (const auto& p : round.prompts)
            answers.emplace_back(is_code_question(p) ? code : std::string(SshdServer::kPassword));
        return answers;
    }
};

// Runs f and returns the message of an SshFailure, or "no error" if f returns; other exceptions
// escape and fail the test.
template <class F>
std::string failure_text(F&& f) {
    try {
        f();
    } catch (const SshFailure& e) {
        return e.what();
    }
    return "no error";
}

// Connects and completes the key exchange, accepting any host key, but does not log in; each test
// picks its own authentication method.
std::shared_ptr<SshConnection> handshake(std::uint16_t port) {
    SshConnectOptions options;
    options.verify_host_key = [](const SshHostKey&) { return std::nullopt; };
    return SshConnection::establish(connect_tcp(resolve_host("127.0.0.1", port), std::chrono::seconds(5)), options);
}
std::shared_ptr<SshConnection> handshake(const SshdServer& sshd) { return handshake(sshd.port()); }

class KeyboardLoginTest : public ::testing::Test {
protected:
    // Skips when sshd or oathtool is missing. The manager keeps its known_hosts in the test's
    // temporary folder.
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        K5_REQUIRE_PEER(test::missing_program("/usr/bin/oathtool", "oathtool"));
        SshSettings settings;
        settings.known_hosts_file = tmp / "known_hosts";
        manager = std::make_unique<SSHManager>(nullptr, settings);
    }
    // TearDown runs before the members are destroyed, so the manager's connections end while tmp
    // and sink still exist.
    void TearDown() override { manager.reset(); }

    test::TempDir tmp;
    test::RecordingSink sink;
    std::unique_ptr<SSHManager> manager;  // for logins through the whole sequence
};

TEST_F(KeyboardLoginTest, EveryRoundIsShownAndAnswered) {
    struct Case {
        const char* name;
        std::vector<const char*> modules;
        std::vector<bool> code_rounds;  // per round: the code question (else the password's)
    };
    const std::vector<Case> cases = {
        {"a one-time code", {kOath}, {true}},
        {"the password, then a code", {kUnix, kOath}, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PamSshd pam(c.modules, "keyboard-interactive");
        auto conn = handshake(pam.sshd());
        Person person;
        // std::ref makes the login call this Person, so its recorded rounds can be checked
        // afterwards rather than lost in a copy.
        conn->authenticate_keyboard(SshdServer::kUser, std::ref(person));
        ASSERT_EQ(person.rounds.size(), c.code_rounds.size());
        for (std::size_t i = 0; i < c.code_rounds.size(); ++i) {
            ASSERT_EQ(person.rounds[i].prompts.size(), 1u);
            EXPECT_EQ(is_code_question(person.rounds[i].prompts[0]), c.code_rounds[i]);
            EXPECT_FALSE(person.rounds[i].prompts[0].echo);  // neither is shown as typed
        }
        // A command that runs shows the login really completed.
        EXPECT_TRUE(conn->open_session()->request_exec("true"));
    }
}

TEST_F(KeyboardLoginTest, AWrongOrWithheldAnswerFails) {
    PamSshd pam({kOath}, "keyboard-interactive");
    auto wrong = [](const SshPromptRound&) -> std::optional<std::vector<SecretText>> {
        std::vector<SecretText> a;
        a.emplace_back("000000x");
        return a;
    };
    auto withheld = [](const SshPromptRound&) -> std::optional<std::vector<SecretText>> { return std::nullopt; };
    // The seven-character answer cannot be the six-digit code, so the server denies the login.
    // Returning nullopt ends it locally as a cancel.
    EXPECT_EQ(failure_text([&] { handshake(pam.sshd())->authenticate_keyboard(SshdServer::kUser, wrong); }),
              "Permission denied (keyboard-interactive)");
    EXPECT_EQ(failure_text([&] { handshake(pam.sshd())->authenticate_keyboard(SshdServer::kUser, withheld); }),
              "the login was cancelled");
}

TEST_F(KeyboardLoginTest, AKeyThenACodeInTheOrderTheServerAllows) {
    // "publickey,keyboard-interactive" makes the server require both methods, key first.
    PamSshd pam({kOath}, "publickey,keyboard-interactive");
    test::TempDir tmp;
    pam.sshd().make_client_key(SshdServer::KeyForm::OpenSshEd25519);
    // make_client_key writes the key file client1 into the server's folder; it has no passphrase.
    SshKey key = load_private_key_file(pam.sshd().dir() / "client1", "");
    auto conn = handshake(pam.sshd());
    Person person;
    // The key alone is not enough, and the server says what it takes next.
    try {
        conn->authenticate_key(SshdServer::kUser, key);
        FAIL() << "the key alone logged in";
    } catch (const SshAuthPartial& e) {
        EXPECT_EQ(e.next(), std::vector<std::string>{"keyboard-interactive"});
        EXPECT_STREQ(e.what(), "Permission denied (publickey): the server asks for more");
    }
    conn->authenticate_keyboard(SshdServer::kUser, std::ref(person));
    EXPECT_EQ(person.rounds.size(), 1u);
}

// Builds a saved password login for sshd. Its id and name come from the port, so logins to
// different servers stay distinct.
SshLogin password_login(const SshdServer& sshd, const std::string& password = SshdServer::kPassword) {
    SshLogin l;
    l.server_id = "server-" + std::to_string(sshd.port());
    l.name = "sshd " + std::to_string(sshd.port());
    l.host = "127.0.0.1";
    l.port = sshd.port();
    l.username = SshdServer::kUser;
    l.auth = AuthType::Password;
    l.password = SecretText(password);
    return l;
}

TEST_F(KeyboardLoginTest, TheSavedPasswordAnswersThePasswordQuestionAlsoBehindAJumpHost) {
    // Both servers' host keys are written into the manager's known_hosts, so no host key question
    // comes up.
    PamSshd pam({kUnix}, "keyboard-interactive");  // no "password" method: only the question
    SshdServer target;
    pam.sshd().trust_in(tmp / "known_hosts");
    target.trust_in(tmp / "known_hosts");

    std::string id = manager->connect_login(password_login(pam.sshd()), sink);
    EXPECT_FALSE(id.empty());
    SshLogin end = password_login(target);
    end.jump = std::make_shared<SshLogin>(password_login(pam.sshd()));
    std::string through = manager->connect_login(end, sink);
    EXPECT_FALSE(through.empty());

    // A wrong password is refused as such, not asked again.
    EXPECT_EQ(test::error_text([&] { manager->connect_login(password_login(pam.sshd(), "wrong"), sink); }),
              "SSH error: Authentication failed: Permission denied (password)");
    manager->disconnect(id);
    manager->disconnect(through);
}

TEST_F(KeyboardLoginTest, TheCodeIsAskedOfThePersonAtTheWindowAlsoForAJumpHost) {
    PamSshd pam({kUnix, kOath}, "keyboard-interactive");  // the password, then a code
    SshdServer target;
    pam.sshd().trust_in(tmp / "known_hosts");
    target.trust_in(tmp / "known_hosts");
    std::optional<std::string> answer;  // what the person gives; nullopt: Cancel
    std::vector<Json> asked;
    // Answers each auth prompt sent to the window with the current answer, or with nullopt, which
    // cancels.
    sink.on_emit = [&](const std::string& name, const Json& payload) {
        if (name != "ssh-auth-prompt") return;
        asked.push_back(payload);
        std::optional<std::vector<SecretText>> given;
        if (answer) given.emplace().emplace_back(*answer);
        EXPECT_TRUE(manager->answer_auth_prompt(payload["promptId"], std::move(given)));
    };

    answer = current_code();
    SshLogin direct = password_login(pam.sshd());
    std::string id = manager->connect_login(direct, sink);
    // The saved password answered the PAM password question, so only the code question reached the
    // window.
    ASSERT_EQ(asked.size(), 1u);  // the saved password answered the first question
    EXPECT_EQ(asked[0]["serverName"], direct.name);
    EXPECT_EQ(asked[0]["prompts"].size(), 1u);
    EXPECT_TRUE(is_code_question({asked[0]["prompts"][0]["text"], false}));
    EXPECT_EQ(asked[0]["prompts"][0]["echo"], false);
    // A prompt id takes one answer; a second answer returns false.
    EXPECT_FALSE(manager->answer_auth_prompt(asked[0]["promptId"], std::nullopt));  // answered once only

    answer = std::nullopt;
    SshLogin end = password_login(target);
    end.jump = std::make_shared<SshLogin>(password_login(pam.sshd()));
    // A cancel on the jump host fails the whole connect, and the error names that hop.
    EXPECT_EQ(test::error_text([&] { manager->connect_login(end, sink); }),
              "SSH error: Failed to connect: through jump host '" + end.jump->name +
                  "': Authentication failed: the login was cancelled");

    // pam_oath takes a code once: the hop that answers is an sshd with a users file of its own.
    PamSshd hop({kUnix, kOath}, "keyboard-interactive");
    hop.sshd().trust_in(tmp / "known_hosts");
    end.jump = std::make_shared<SshLogin>(password_login(hop.sshd()));
    answer = current_code();
    std::string through = manager->connect_login(end, sink);
    // One question from each of the three connects: the direct one, the cancelled one, and this
    // one.
    EXPECT_EQ(asked.size(), 3u);
    manager->disconnect(id);
    manager->disconnect(through);
}

// No password saved: every question comes to the window in the server's order -- PAM's own "Password:" and
// then its code, or the password for the "password" method -- on each hop of the way.
TEST_F(KeyboardLoginTest, WithNoPasswordSavedEachHopAsksInTheServersOrder) {
    PamSshd pam({kUnix, kOath}, "keyboard-interactive");
    SshdServer plain;
    pam.sshd().trust_in(tmp / "known_hosts");
    plain.trust_in(tmp / "known_hosts");
    std::vector<Json> asked;
    const std::string code = current_code();
    sink.on_emit = [&](const std::string& name, const Json& payload) {
        if (name != "ssh-auth-prompt") return;
        asked.push_back(payload);
        std::vector<SecretText> given;
        for (const auto& p : payload["prompts"])
            given.emplace_back(is_code_question({p["text"], false}) ? code : std::string(SshdServer::kPassword));
        EXPECT_TRUE(manager->answer_auth_prompt(payload["promptId"], std::move(given)));
    };
    // The plain server is reached through the PAM one; neither has a password saved.
    SshLogin hop = password_login(pam.sshd());
    // Both hops lose their saved password, so every question goes to the window.
    hop.password.reset();
    SshLogin end = password_login(plain);
    end.password.reset();
    end.jump = std::make_shared<SshLogin>(std::move(hop));
    std::string id = manager->connect_login(end, sink);

    struct Asked {
        std::string server;
        std::string question;
    };
    // The jump host's two PAM questions come first, then the target's own password method. Each
    // text is the server's own, down to the trailing space after "Password:".
    const std::vector<Asked> expected = {
        {end.jump->name, "Password: "},
        {end.jump->name, "One-time password (OATH) for `" + std::string(SshdServer::kUser) + "': "},
        {end.name, std::string(SshdServer::kUser) + "@127.0.0.1's password:"},
    };
    ASSERT_EQ(asked.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asked[i]["serverName"], expected[i].server);
        ASSERT_EQ(asked[i]["prompts"].size(), 1u);
        EXPECT_EQ(asked[i]["prompts"][0]["text"], expected[i].question);
        EXPECT_EQ(asked[i]["prompts"][0]["echo"], false);
    }
    manager->disconnect(id);
}

// An asyncssh server that logs in by keyboard-interactive only: `prompts` questions in its round, or one
// question that takes only kCode.
class HostileKeyboardTest : public ::testing::Test {
protected:
    static constexpr const char* kCode = "424242";
    void SetUp() override { K5_REQUIRE_PEER(test::AsyncsshServer::unavailable_reason()); }
    // Starts the asyncssh server with the code it accepts and how many questions it puts in one
    // round.
    static std::unique_ptr<test::AsyncsshServer> server(int prompts = 1) {
        return std::make_unique<test::AsyncsshServer>(
            "asyncssh_kbdint_server.py",
            std::vector<std::string>{"--code", kCode, "--prompts", std::to_string(prompts)});
    }
    // A saved server that logs in with a password, which this server never asks for.
    static SshLogin login(std::uint16_t port) {
        SshLogin l;
        l.server_id = "hostile";
        l.name = "hostile";
        l.host = "127.0.0.1";
        l.port = port;
        l.username = test::AsyncsshServer::kUser;
        l.auth = AuthType::Password;
        // This password is not the code, so a login that succeeds here was answered from the
        // window.
        l.password = SecretText("not the code");
        return l;
    }
    test::TempDir tmp;
    test::RecordingSink sink;
};

TEST_F(HostileKeyboardTest, ARoundOfTooManyQuestionsIsRefusedByName) {
    // Each count is above the limit of 32. The round is refused before the person is asked, so
    // asked stays 0.
    for (int prompts : {33, 257, 1000}) {
        SCOPED_TRACE(prompts);
        auto asyncssh = server(prompts);
        int asked = 0;
        auto person = [&](const SshPromptRound&) -> std::optional<std::vector<SecretText>> {
            ++asked;
            return std::nullopt;
        };
        EXPECT_EQ(failure_text(
                      [&] { handshake(asyncssh->port())->authenticate_keyboard(test::AsyncsshServer::kUser, person); }),
                  "the server asked more than 32 questions in one round");
        EXPECT_EQ(asked, 0);
    }
}

TEST_F(HostileKeyboardTest, AWrongCodeIsSaidToBeRefusedAndAskedAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> given;  // the person's answers, one per question shown
        std::string failure;             // empty: the login goes through
    };
    // The first question shown has no refusal note; each one after a refusal starts with it. Three
    // refused answers end the login with the count in the error.
    const std::vector<Case> cases = {
        {"right at once", {kCode}, ""},
        {"wrong, then right", {"000000", kCode}, ""},
        {"wrong three times",
         {"1", "2", "3"},
         "SSH error: Authentication failed: the server refused the answers to its questions, 3 times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asyncssh = server();
        SshSettings settings;
        // A known_hosts file per case means each new server's key is asked about, and the handler
        // trusts it.
        settings.known_hosts_file = tmp / c.name;
        SSHManager manager(nullptr, settings);
        std::vector<Json> asked;
        sink.on_emit = [&](const std::string& name, const Json& payload) {
            if (name == "ssh-host-key-question")
                manager.answer_host_key(payload["question_id"].get<std::string>(), true);
            if (name != "ssh-auth-prompt") return;
            asked.push_back(payload);
            std::optional<std::vector<SecretText>> given;
            // Answers in the order listed; past the end of the list it cancels.
            if (asked.size() <= c.given.size()) given.emplace().emplace_back(c.given[asked.size() - 1]);
            EXPECT_TRUE(manager.answer_auth_prompt(payload["promptId"], std::move(given)));
        };
        std::string failure =
            test::error_text([&] { manager.disconnect(manager.connect_login(login(asyncssh->port()), sink)); });
        EXPECT_EQ(failure, c.failure.empty() ? "no error" : c.failure);
        ASSERT_EQ(asked.size(), c.given.size());
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(asked[i]["instruction"].get<std::string>().starts_with(
                          "The server refused the answers given. Try again."),
                      i > 0)
                << i;
    }
}

TEST_F(HostileKeyboardTest, AServerSavedWithoutAUserAsksForOne) {
    auto asyncssh = server();
    SshSettings settings;
    settings.known_hosts_file = tmp / "known_hosts";
    SSHManager manager(nullptr, settings);
    std::vector<Json> asked;
    bool give_user = true;
    sink.on_emit = [&](const std::string& name, const Json& payload) {
        if (name == "ssh-host-key-question") manager.answer_host_key(payload["question_id"].get<std::string>(), true);
        if (name != "ssh-auth-prompt") return;
        asked.push_back(payload);
        std::optional<std::vector<SecretText>> given;
        // Once give_user is off, the echoed user-name question gets nullopt, which cancels, while
        // the code question is still answered.
        if (give_user || !payload["prompts"][0]["echo"])
            given.emplace().emplace_back(payload["prompts"][0]["echo"] ? test::AsyncsshServer::kUser : kCode);
        EXPECT_TRUE(manager.answer_auth_prompt(payload["promptId"], std::move(given)));
    };
    SshLogin nobody = login(asyncssh->port());
    // An empty user name makes the server ask for one first, as a question shown as typed.
    nobody.username.clear();
    manager.disconnect(manager.connect_login(nobody, sink));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["prompts"], Json::parse(R"([{"text": "User name:", "echo": true}])"));

    give_user = false;
    // Withholding the user name fails the login before any code is asked for.
    EXPECT_EQ(test::error_text([&] { manager.connect_login(nobody, sink); }),
              "SSH error: Authentication failed: no user name was given");
}

}  // namespace
}  // namespace k5
