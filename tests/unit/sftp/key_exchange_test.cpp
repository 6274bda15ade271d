// Downloads through key re-exchanges: OpenSSH's, which it starts in the middle of the stream and waits for,
// and asyncssh's, which go on sending channel data after asking for new keys, whoever asks first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "remote/sftp/sftp_client.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/tcp_connect.hpp"
#include "support/asyncssh_server.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

// A file of `size` bytes no compressor or repeated block could shorten, written quickly.
void write_noise(const std::filesystem::path& p, std::uint64_t size) {
    std::ofstream out(p, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 16);
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::uint64_t left = size; left > 0;) {
        for (auto& w : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            w = x;
        }
        auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size() * 8));
        out.write(reinterpret_cast<const char*>(block.data()), n);
        left -= static_cast<std::uint64_t>(n);
    }
    ::chmod(p.c_str(), 0644);
}

bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (std::filesystem::file_size(a) != std::filesystem::file_size(b)) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    }
    return true;
}

std::string tail_of(const std::string& log) { return log.size() > 20000 ? log.substr(log.size() - 20000) : log; }

enum class Peer { Asyncssh, OpenSsh };

struct Case {
    const char* name;
    Peer peer;
    std::uint64_t rekey_bytes;  // asyncssh's rekey_bytes or sshd's RekeyLimit; 0 leaves asyncssh's own
    std::uint64_t file_bytes;
    std::uint64_t our_limit = KeyRenewalLimits{}.bytes;  // after how many bytes we ask for new keys
};

std::shared_ptr<SshConnection> connect(std::uint16_t port, const std::string& user, const std::string& password,
                                       std::uint64_t our_limit = KeyRenewalLimits{}.bytes) {
    SshConnectOptions options;
    options.renew_keys_after.bytes = our_limit;
    options.verify_host_key = [](const SshHostKey&) { return std::nullopt; };
    auto conn =
        SshConnection::establish(connect_tcp(resolve_host("127.0.0.1", port), std::chrono::seconds(5)), options);
    conn->authenticate_password(user, password);
    return conn;
}

// Downloads the file and checks every byte; the server's log goes with a failure.
void download_through_key_exchanges(const Case& c) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    ::chmod(tmp.path().c_str(), 0755);  // sshd serves it as the test user
    write_noise(tmp / "big.bin", c.file_bytes);
    std::unique_ptr<test::AsyncsshServer> asyncssh;
    std::unique_ptr<test::SshdServer> sshd;
    std::shared_ptr<SshConnection> conn;
    if (c.peer == Peer::Asyncssh) {
        asyncssh = std::make_unique<test::AsyncsshServer>(c.rekey_bytes);
        conn = connect(asyncssh->port(), test::AsyncsshServer::kUser, test::AsyncsshServer::kPassword, c.our_limit);
    } else {
        test::SshdOptions options;
        options.extra_config = "RekeyLimit " + std::to_string(c.rekey_bytes) + "\n";
        sshd = std::make_unique<test::SshdServer>(options);
        conn = connect(sshd->port(), test::SshdServer::kUser, test::SshdServer::kPassword, c.our_limit);
    }
    try {
        SftpClient::open(*conn)->download_file((tmp / "big.bin").string(), (tmp / "copy.bin").string());
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << tail_of(asyncssh ? asyncssh->log() : sshd->log());
        return;
    }
    EXPECT_TRUE(same_bytes(tmp / "big.bin", tmp / "copy.bin"));
    EXPECT_FALSE(conn->is_closed());
}

std::string peers_unavailable() {
    if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) return why;
    return test::AsyncsshServer::unavailable_reason();
}

// Several exchanges in each download: OpenSSH's every 8 MiB; ours every 8 MiB before asyncssh's at 24 MiB
// (its own 1 GiB, scaled down; it fails without ours), also while OpenSSH starts its own.
TEST(SftpKeyExchange, DownloadsGoOnThroughKeyExchanges) {
    K5_REQUIRE_PEER(peers_unavailable());
    const Case cases[] = {
        {"OpenSSH, RekeyLimit 8M", Peer::OpenSsh, 8u << 20, 64u << 20},
        {"asyncssh, rekey_bytes 24M, ours 8M", Peer::Asyncssh, 24u << 20, 64u << 20, 8u << 20},
        {"OpenSSH, RekeyLimit 8M, ours 5M", Peer::OpenSsh, 8u << 20, 64u << 20, 5u << 20},
    };
    for (const Case& c : cases) download_through_key_exchanges(c);
}

// The server asks first, long before our own 512 MiB: asyncssh's channel data inside each of its exchanges
// is taken as OpenSSH's client takes it (it ended the connection), and OpenSSH's server waits for the keys.
TEST(SftpKeyExchange, DownloadsGoOnThroughKeyExchangesTheServerStarts) {
    K5_REQUIRE_PEER(peers_unavailable());
    const Case cases[] = {
        {"asyncssh, rekey_bytes 1M", Peer::Asyncssh, 1u << 20, 16u << 20},
        {"OpenSSH, RekeyLimit 1M", Peer::OpenSsh, 1u << 20, 16u << 20},
    };
    for (const Case& c : cases) download_through_key_exchanges(c);
}

// Past its time limit an upload asks for new keys too, between its writes; asyncssh answers each write
// inside the exchange otherwise. Zero makes every write the last before an exchange.
TEST(SftpKeyExchange, UploadsPauseForTheKeysTheyAskFor) {
    K5_REQUIRE_PEER(peers_unavailable());
    test::TempDir tmp;
    ::chmod(tmp.path().c_str(), 0777);
    write_noise(tmp / "big.bin", 8u << 20);
    test::AsyncsshServer asyncssh;
    SshConnectOptions options;
    options.verify_host_key = [](const SshHostKey&) { return std::nullopt; };
    options.renew_keys_after.time = std::chrono::seconds(0);
    auto conn = SshConnection::establish(
        connect_tcp(resolve_host("127.0.0.1", asyncssh.port()), std::chrono::seconds(5)), options);
    conn->authenticate_password(test::AsyncsshServer::kUser, test::AsyncsshServer::kPassword);
    try {
        SftpClient::open(*conn)->upload_file((tmp / "big.bin").string(), (tmp / "copy.bin").string());
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << tail_of(asyncssh.log());
        return;
    }
    EXPECT_TRUE(same_bytes(tmp / "big.bin", tmp / "copy.bin"));
    EXPECT_FALSE(conn->is_closed());
}

}  // namespace
}  // namespace k5
