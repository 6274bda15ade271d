// known_hosts as OpenSSH reads it (plain, hashed, negated and bracketed entries, markers), the key types it
// makes us ask the server for, and the question asked about a host no file knows.
#include "remote/ssh/openssh_known_hosts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "remote/ssh/ssh_manager.hpp"
#include "support/error_text.hpp"
#include "support/recording_sink.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

// The type and blob of a ".pub" line.
std::pair<std::string, std::string> public_key(const std::string& line) {
    // Reads only the first two whitespace-separated fields, so a comment after the blob is
    // dropped.
    std::istringstream in(line);
    std::string type, blob;
    in >> type >> blob;
    return {type, blob};
}

// What a program printed on its standard output.
std::string output_of(const std::string& command) {
    // Reads until fread returns 0. If popen fails, the answer is empty.
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The plain entries are hashed in place, then pattern, marker and malformed lines are appended.
// For each host and port, the test checks which lines known_host_keys answers, in file order, with
// their markers.
TEST(OpenSshKnownHosts, NamesHostsAsOpenSshDoes) {
    test::TempDir dir;
    test::make_key_pair(dir / "k1", test::KeyForm::OpenSshEd25519);
    test::make_key_pair(dir / "k2", test::KeyForm::OpenSshEd25519);
    auto [type, k1] = public_key(test::read_file(dir / "k1.pub"));
    auto k2 = public_key(test::read_file(dir / "k2.pub")).second;
    auto file = dir / "known_hosts";
    std::ofstream(file) << "# comment\n"
                        << "plain.example,10.1.1.1 " << type << " " << k1 << "\n"
                        << "[ported.example]:2222 " << type << " " << k1 << "\n"
                        << "hashed.example " << type << " " << k1 << "\n"
                        << "[hashedport.example]:2200 " << type << " " << k1 << "\n";
    // ssh-keygen -H hashes every host field in place, as HashKnownHosts would have written them.
    ASSERT_EQ(test::run_program({"/usr/bin/ssh-keygen", "-q", "-H", "-f", file.string()}), 0);
    // Hashing must have replaced every plain host name.
    ASSERT_EQ(test::read_file(file).find("hashed.example"), std::string::npos);
    // These lines stay unhashed, so the file holds both forms.
    std::ofstream(file, std::ios::app) << "*.wild.example,!bad.wild.example " << type << " " << k1 << "\n"
                                       << "!*.corp.example,*.example " << type << " " << k2 << "\n"
                                       << "@cert-authority *.ca.example " << type << " " << k2 << "\n"
                                       << "@revoked revoked.example " << type << " " << k2 << "\n"
                                       << "@unknown-marker marked.example " << type << " " << k2 << "\n"
                                       << "old.example 1024 35 12345\n"
                                       << "garbage line\n";

    using M = KnownHostKey::Marker;
    // "*.example" on the k2 line names every host under example except those under corp.example,
    // which is why most cases end with k2. A bare host covers only port 22. The line with an
    // unknown marker, the old numeric-key line and "garbage line" add nothing, so marked.example
    // and old.example get only the wildcard key.
    struct Case {
        std::string host;
        std::uint16_t port;
        std::vector<std::pair<M, std::string>> keys;  // marker and blob of each line that names it
    } cases[] = {
        {"plain.example", 22, {{M::None, k1}, {M::None, k2}}},  // the second from "*.example"
        {"PLAIN.Example", 22, {{M::None, k1}, {M::None, k2}}},
        {"10.1.1.1", 22, {{M::None, k1}}},
        {"plain.example", 2222, {}},
        {"ported.example", 2222, {{M::None, k1}}},
        {"ported.example", 22, {{M::None, k2}}},
        {"hashed.example", 22, {{M::None, k1}, {M::None, k2}}},
        {"hashedport.example", 2200, {{M::None, k1}}},
        {"a.wild.example", 22, {{M::None, k1}, {M::None, k2}}},
        {"bad.wild.example", 22, {{M::None, k2}}},  // negated on the first line only
        {"host.corp.example", 22, {}},              // a negated pattern never names the host
        {"x.ca.example", 22, {{M::None, k2}, {M::CertAuthority, k2}}},
        {"revoked.example", 22, {{M::None, k2}, {M::Revoked, k2}}},
        {"marked.example", 22, {{M::None, k2}}},
        {"old.example", 22, {{M::None, k2}}},
        {"other.org", 22, {}},
    };
    // Every matching line uses the ed25519 type, so every answered key must have it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        std::vector<std::pair<M, std::string>> found;
        for (const auto& k : known_host_keys(file, c.host, c.port)) {
            EXPECT_EQ(k.type, type);
            found.emplace_back(k.marker, k.base64);
        }
        EXPECT_EQ(found, c.keys);
    }
    // A missing file gives an empty answer, not an error.
    EXPECT_TRUE(known_host_keys(dir / "missing", "plain.example", 22).empty());
}

// A server with ed25519, ECDSA and RSA host keys, and the user's known_hosts holding some of them.
class HostTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(test::SshdServer::unavailable_reason());
        test::SshdOptions options;
        // The server offers three host key types, so the tests can see which type the user's file
        // leads the connection to use.
        options.host_key_types = {"ed25519", "ecdsa", "rsa"};
        server = std::make_unique<test::SshdServer>(options);
        manager = std::make_unique<SSHManager>(nullptr, settings());
        // Each host-key question is recorded and counted. When answer is set, the question is
        // answered at once by its id. When answer is empty, the question is left waiting.
        sink.on_emit = [this](const std::string& name, const Json& payload) {
            if (name != "ssh-host-key-question") return;
            questions.push_back(payload);
            ++asked;
            if (answer) manager->answer_host_key(payload["question_id"].get<std::string>(), *answer);
        };
    }
    void TearDown() override {
        manager.reset();
        server.reset();
    }
    SshSettings settings() {
        SshSettings s;
        // The app's own store and the user's OpenSSH file are kept apart. The cases write only the
        // second and check that the first stays free of the host.
        s.known_hosts_file = tmp / "known_hosts";
        s.openssh_known_hosts_file = tmp / "openssh_known_hosts";
        return s;
    }
    SshLogin login() {
        SshLogin l;
        l.server_id = "s";
        l.name = "loopback";
        l.host = "127.0.0.1";
        l.port = server->port();
        l.username = test::SshdServer::kUser;
        l.password = SecretText(test::SshdServer::kPassword);
        return l;
    }
    // The server listens on a port other than 22, so its entries are written in bracketed form.
    std::string host() const { return "[127.0.0.1]:" + std::to_string(server->port()); }
    std::string key(const std::string& type) const {
        auto [t, blob] = public_key(server->host_public_key(type));
        return t + " " + blob;
    }
    std::string fingerprint(const std::string& type) const {
        return describe_host_key(public_key(server->host_public_key(type)).first,
                                 public_key(server->host_public_key(type)).second)
            .fingerprint;
    }
    // Connects and disconnects; answers the error text, or "no error".
    std::string connect() {
        // error_text answers "no error" when nothing is thrown. The disconnect uses the id that
        // connect_login answers.
        return test::error_text([&] { manager->disconnect(manager->connect_login(login(), sink)); });
    }
    bool store_holds(const std::string& text) const {
        return std::filesystem::exists(tmp / "known_hosts") &&
               test::read_file(tmp / "known_hosts").find(text) != std::string::npos;
    }

    test::TempDir tmp;
    test::RecordingSink sink;
    std::unique_ptr<test::SshdServer> server;
    std::unique_ptr<SSHManager> manager;
    // Declining by default means any asked question makes the connection fail as not trusted.
    std::optional<bool> answer = false;
    std::vector<Json> questions;
    // Atomic because the closer thread in AQuestionNobodyAnswersIsDeclined reads it while the sink
    // writes it.
    std::atomic<int> asked{0};
};

TEST_F(HostTrustTest, TheUsersKnownHostsDecidesAsOpenSsh) {
    test::make_key_pair(tmp / "other", test::KeyForm::OpenSshEd25519);
    const std::string other = public_key(test::read_file(tmp / "other.pub")).first + " " +
                              public_key(test::read_file(tmp / "other.pub")).second;
    // Trusted connects with no question. Asked means the question was declined, since answer
    // defaults to false. Changed and Revoked fail with no question.
    enum class Expect { Trusted, Asked, Changed, Revoked };
    // A key whose type the server holds is used and trusted, even hashed. Another blob of ed25519
    // is a change. A key only of a type the server lacks, a negated exact host, a bare host on
    // another port, a cert-authority line alone or an empty file all lead to a question. A revoked
    // line outweighs the plain line naming the same key.
    struct Case {
        std::string name;
        std::string file;  // the user's known_hosts
        bool hashed;
        Expect expected;
    } cases[] = {
        {"RSA key only", host() + " " + key("rsa") + "\n", false, Expect::Trusted},
        {"ECDSA key only, hashed", host() + " " + key("ecdsa") + "\n", true, Expect::Trusted},
        {"ed25519 key, hashed", host() + " " + key("ed25519") + "\n", true, Expect::Trusted},
        {"another ed25519 key", host() + " " + other + "\n", false, Expect::Changed},
        {"another key of a type the server lacks", host() + " ssh-dss AAAAB3NzaC1kc3M=\n", false, Expect::Asked},
        {"negated", "!" + host() + ",[127.0.0.1]:* " + key("ed25519") + "\n", false, Expect::Asked},
        {"another host negated", "!other.example," + host() + " " + key("rsa") + "\n", false, Expect::Trusted},
        {"port 22 only", "127.0.0.1 " + key("ed25519") + "\n", false, Expect::Asked},
        {"another port", "[127.0.0.1]:1 " + key("ed25519") + "\n", false, Expect::Asked},
        {"certificate authority only", "@cert-authority " + host() + " " + key("ed25519") + "\n", false, Expect::Asked},
        {"revoked", host() + " " + key("ed25519") + "\n@revoked * " + key("ed25519") + "\n", false, Expect::Revoked},
        {"nothing", "", false, Expect::Asked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncated and rewritten for each case. Hashed cases are then rewritten in place by
        // ssh-keygen -H.
        std::ofstream(tmp / "openssh_known_hosts", std::ios::trunc) << c.file;
        if (c.hashed)
            ASSERT_EQ(
                test::run_program({"/usr/bin/ssh-keygen", "-q", "-H", "-f", (tmp / "openssh_known_hosts").string()}),
                0);
        // Only questions is cleared per case. asked keeps counting across cases.
        questions.clear();
        std::string error = connect();
        EXPECT_EQ(questions.size(), c.expected == Expect::Asked ? 1u : 0u);
        const std::string prefix = "SSH error: Failed to connect: the host key of " + host();
        switch (c.expected) {
            case Expect::Trusted:
                EXPECT_EQ(error, "no error");
                break;
            case Expect::Asked:
                // Whenever a question is asked here, it concerns the server's ed25519 key.
                EXPECT_EQ(error, prefix + " (ssh-ed25519 " + fingerprint("ed25519") + ") was not trusted");
                break;
            case Expect::Changed:
                // The message starts with the prefix and names both fingerprints and the path of
                // the user's file.
                EXPECT_EQ(error.rfind(prefix + " has changed", 0), 0u) << error;
                EXPECT_NE(error.find(fingerprint("ed25519")), std::string::npos) << error;
                EXPECT_NE(error.find(describe_host_key("ssh-ed25519", public_key(other).second).fingerprint),
                          std::string::npos)
                    << error;
                EXPECT_NE(error.find((tmp / "openssh_known_hosts").string()), std::string::npos) << error;
                break;
            case Expect::Revoked:
                EXPECT_NE(error.find("is marked as revoked"), std::string::npos) << error;
                break;
        }
        // Only a key the user trusts in our own question is recorded.
        EXPECT_FALSE(store_holds(host())) << test::read_file(tmp / "known_hosts");
    }
}

TEST_F(HostTrustTest, TheQuestionShowsTheKeyAndTrustIsRemembered) {
    // Answering yes lets the connection succeed, and the key is recorded in the app's store.
    answer = true;
    EXPECT_EQ(connect(), "no error");
    ASSERT_EQ(questions.size(), 1u);
    const Json& q = questions[0];
    EXPECT_EQ(q["server_name"], "loopback");
    EXPECT_EQ(q["host"], "127.0.0.1");
    EXPECT_EQ(q["port"], server->port());
    EXPECT_EQ(q["jump_host"], false);
    EXPECT_EQ(q["key_type"], "ssh-ed25519");
    // The fingerprint and the picture are OpenSSH's own.
    auto pub = (server->dir() / "host_ed25519.pub").string();
    // ssh-keygen -lv prints the fingerprint followed by a space, then the randomart picture. Both
    // must match what the question carried.
    std::string keygen = output_of("/usr/bin/ssh-keygen -lv -f " + pub);
    EXPECT_NE(keygen.find(q["fingerprint"].get<std::string>() + " "), std::string::npos) << keygen;
    EXPECT_NE(keygen.find(q["randomart"].get<std::string>()), std::string::npos) << keygen << "\n"
                                                                                 << q["randomart"].get<std::string>();
    // The stored line has the same "[host]:port type blob" form as an OpenSSH entry.
    EXPECT_TRUE(store_holds(host() + " " + key("ed25519")));
    bool ended = false;
    // Once answered, the question must be announced as ended under the same id.
    for (const auto& [name, payload] : sink.events())
        ended = ended || (name == "ssh-host-key-question-ended" && payload["question_id"] == q["question_id"]);
    EXPECT_TRUE(ended);

    // The second connect finds the key in the app's own store, so no question is emitted.
    EXPECT_EQ(connect(), "no error");
    EXPECT_EQ(questions.size(), 1u);  // not asked again
    // A question answered already cannot be answered again.
    EXPECT_FALSE(manager->answer_host_key(q["question_id"].get<std::string>(), true));
}

TEST_F(HostTrustTest, AQuestionNobodyAnswersIsDeclined) {
    SshSettings s = settings();
    // With no answer given, the question times out after 300 ms and counts as declined.
    s.host_key_question_limit = std::chrono::milliseconds(300);
    // Replacing the manager destroys the old one before the new limit applies.
    manager = std::make_unique<SSHManager>(nullptr, s);
    answer.reset();
    EXPECT_NE(connect().find("was not trusted"), std::string::npos);
    EXPECT_EQ(questions.size(), 1u);

    // The profile going away declines a question still waiting.
    manager = std::make_unique<SSHManager>(nullptr, settings());
    // asked already holds 1 from the first connect, so 2 means the second question is now waiting.
    // disconnect_all then declines it.
    std::jthread closer([&] {
        test::eventually([&] { return asked == 2; });
        manager->disconnect_all();
    });
    EXPECT_NE(connect().find("was not trusted"), std::string::npos);
    // Neither declined question left a record in the app's store.
    EXPECT_FALSE(store_holds(host()));
}

}  // namespace
}  // namespace k5
