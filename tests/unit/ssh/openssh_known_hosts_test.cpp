// The user's OpenSSH known_hosts as a second source of trust: plain, hashed and bracketed entries, and a
// key that differs from them refused like one that differs from our own record.
#include "remote/ssh/openssh_known_hosts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "remote/ssh/ssh_manager.hpp"
#include "support/error_text.hpp"
#include "support/recording_sink.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using V = OpenSshVerdict;

// The type and blob of a ".pub" file.
std::pair<std::string, std::string> public_key(const std::filesystem::path& pub) {
    std::istringstream in(test::read_file(pub));
    std::string type, blob;
    in >> type >> blob;
    return {type, blob};
}

TEST(OpenSshKnownHosts, PlainHashedAndBracketedEntries) {
    test::TempDir dir;
    test::make_key_pair(dir / "k1", test::KeyForm::OpenSshEd25519);
    test::make_key_pair(dir / "k2", test::KeyForm::OpenSshEd25519);
    auto [type, k1] = public_key(dir / "k1.pub");
    auto k2 = public_key(dir / "k2.pub").second;
    auto file = dir / "known_hosts";
    std::ofstream(file) << "# comment\n"
                        << "plain.example,10.1.1.1 " << type << " " << k1 << "\n"
                        << "[ported.example]:2222 " << type << " " << k1 << "\n"
                        << "hashed.example " << type << " " << k1 << "\n"
                        << "[hashedport.example]:2200 " << type << " " << k1 << "\n"
                        << "*.wild.example " << type << " " << k1 << "\n"
                        << "@cert-authority *.ca.example " << type << " " << k2 << "\n"
                        << "@revoked revoked.example " << type << " " << k2 << "\n"
                        << "revoked.example " << type << " " << k2 << "\n";
    // ssh-keygen -H hashes every host field in place, as HashKnownHosts would have written them.
    ASSERT_EQ(test::run_program({"/usr/bin/ssh-keygen", "-q", "-H", "-f", file.string()}), 0);
    ASSERT_EQ(test::read_file(file).find("hashed.example"), std::string::npos);
    std::ofstream(file, std::ios::app) << "garbage line\n";

    struct Case {
        std::string host;
        std::uint16_t port;
        std::string key;
        V expected;
    } cases[] = {
        {"plain.example", 22, k1, V::Trusted},   {"PLAIN.Example", 22, k1, V::Trusted},
        {"10.1.1.1", 22, k1, V::Trusted},        {"plain.example", 22, k2, V::Changed},
        {"plain.example", 2222, k1, V::Unknown}, {"ported.example", 2222, k1, V::Trusted},
        {"ported.example", 22, k1, V::Unknown},  {"hashed.example", 22, k1, V::Trusted},
        {"hashed.example", 22, k2, V::Changed},  {"hashedport.example", 2200, k1, V::Trusted},
        {"a.wild.example", 22, k1, V::Trusted},  {"x.ca.example", 22, k2, V::Unknown},
        {"revoked.example", 22, k2, V::Revoked}, {"other.example", 22, k1, V::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        EXPECT_EQ(check_openssh_known_hosts(file, c.host, c.port, type, c.key), c.expected);
    }
    EXPECT_EQ(check_openssh_known_hosts(dir / "missing", "plain.example", 22, type, k1), V::Unknown);
}

class OpenSshTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
        server = std::make_unique<test::SshdServer>();
        SshSettings s;
        s.known_hosts_file = tmp / "known_hosts";
        s.openssh_known_hosts_file = tmp / "openssh_known_hosts";
        manager = std::make_unique<SSHManager>(nullptr, s);
    }
    void TearDown() override {
        manager.reset();
        server.reset();
    }
    SshLogin login() {
        SshLogin l;
        l.server_id = "s";
        l.host = "127.0.0.1";
        l.port = server->port();
        l.username = test::SshdServer::kUser;
        l.password = SecretText(test::SshdServer::kPassword);
        return l;
    }
    void write_openssh_entry(const std::string& key_line, bool hashed) {
        std::ofstream(tmp / "openssh_known_hosts")
            << "[127.0.0.1]:" << server->port() << " " << key_line.substr(0, key_line.find_last_of(' ')) << "\n";
        if (hashed)
            ASSERT_EQ(
                test::run_program({"/usr/bin/ssh-keygen", "-q", "-H", "-f", (tmp / "openssh_known_hosts").string()}),
                0);
    }

    test::TempDir tmp;
    test::RecordingSink sink;
    std::unique_ptr<test::SshdServer> server;
    std::unique_ptr<SSHManager> manager;
};

TEST_F(OpenSshTrustTest, AKeyKnownToOpenSshIsTrustedWithoutBeingRecorded) {
    for (bool hashed : {false, true}) {
        SCOPED_TRACE(hashed);
        write_openssh_entry(test::read_file(server->dir() / "host_ed25519.pub"), hashed);
        std::string id = manager->connect_login(login(), sink);
        manager->disconnect(id);
        EXPECT_FALSE(std::filesystem::exists(tmp / "known_hosts") && !test::read_file(tmp / "known_hosts").empty());
    }
}

TEST_F(OpenSshTrustTest, AKeyThatDiffersFromOpenSshIsRefused) {
    test::make_key_pair(tmp / "other", test::KeyForm::OpenSshEd25519);
    for (bool hashed : {false, true}) {
        SCOPED_TRACE(hashed);
        write_openssh_entry(test::read_file(tmp / "other.pub"), hashed);
        std::string error = test::error_text([&] { manager->connect_login(login(), sink); });
        EXPECT_EQ(error.rfind("SSH error: Failed to connect: the host key of [127.0.0.1]:", 0), 0u) << error;
        EXPECT_NE(error.find((tmp / "openssh_known_hosts").string()), std::string::npos) << error;
    }
    // Nothing was recorded in our own file either, so the next connect is refused again.
    EXPECT_FALSE(std::filesystem::exists(tmp / "known_hosts") && !test::read_file(tmp / "known_hosts").empty());
}

}  // namespace
}  // namespace k5
