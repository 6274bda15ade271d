#pragma once
// A real sshd, one SSH session to it, and a directory both this process and the test user can write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "remote/sftp/sftp_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "support/command_harness.hpp"
#include "support/error_text.hpp"
#include "support/files.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5::test {

inline std::string random_bytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

// A file (and its missing parent folders) that the test user may change too.
inline void write_shared(const std::filesystem::path& p, const std::string& content) {
    if (!std::filesystem::exists(p.parent_path())) {
        std::filesystem::create_directories(p.parent_path());
        ::chmod(p.parent_path().c_str(), 0777);
    }
    std::ofstream(p, std::ios::binary) << content;
    ::chmod(p.c_str(), 0666);
}

class SftpFixture : public ::testing::Test {
protected:
    virtual SshdOptions sshd_options() { return {}; }

    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        ::chmod(tmp.path().c_str(), 0755);
        remote = tmp / "remote";
        local = tmp / "local";
        std::filesystem::create_directories(remote);
        std::filesystem::create_directories(local);
        ::chmod(remote.c_str(), 0777);
        server = std::make_unique<SshdServer>(sshd_options());
        server->trust_in(tmp / "known_hosts");
        SshSettings settings;
        settings.known_hosts_file = tmp / "known_hosts";
        manager = std::make_unique<SSHManager>(nullptr, settings);
        session = manager->connect_login(test::sshd_password_login(*server), sink);
    }
    void TearDown() override {
        manager.reset();
        server.reset();
    }

    std::shared_ptr<SftpClient> client() { return get_sftp_session(*manager, session); }
    std::string r(const std::string& name) const { return (remote / name).string(); }
    std::string l(const std::string& name) const { return (local / name).string(); }

    TempDir tmp;
    std::filesystem::path remote;  // written through SFTP as the test user
    std::filesystem::path local;   // this process's side
    RecordingSink sink;
    std::unique_ptr<SshdServer> server;
    std::unique_ptr<SSHManager> manager;
    std::string session;
};

}  // namespace k5::test
