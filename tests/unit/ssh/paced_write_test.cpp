// Paced channel writes against a real sshd: a writer is held back while the far end does not read, goes on
// when it does, and is let go once the channel has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "remote/ssh/connection.hpp"
#include "remote/ssh/tcp_connect.hpp"
#include "support/sshd_server.hpp"

namespace k5 {
namespace {

using test::SshdServer;

TEST(SshPacedWrite, WaitsForTheFarEndAndEndsWithTheChannel) {
    K5_REQUIRE_PEER(SshdServer::unavailable_reason());
    SshdServer server;
    SshConnectOptions options;
    options.verify_host_key = [](const SshHostKey&) { return std::nullopt; };
    auto conn = SshConnection::establish(connect_tcp(resolve_host("127.0.0.1", server.port()), std::chrono::seconds(5)),
                                         options);
    conn->authenticate_password(SshdServer::kUser, SshdServer::kPassword);

    constexpr std::size_t kTotal = 64u << 20, kChunk = 64u << 10, kBacklog = 256u << 10;
    auto slow = conn->open_session();
    ASSERT_TRUE(slow->request_exec("sleep 2; cat > /dev/null"));
    std::atomic<std::size_t> written{0};
    std::thread writer([&] {
        for (std::size_t i = 0; i < kTotal / kChunk; ++i) {
            if (!slow->write_paced(std::vector<std::uint8_t>(kChunk, 'p'), kBacklog)) return;
            written += kChunk;
        }
        slow->send_eof();
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Held back by the windows and buffers on the way, not by how much memory it may fill.
    EXPECT_LT(written.load(), kTotal / 3);
    writer.join();
    EXPECT_EQ(written.load(), kTotal);

    auto short_lived = conn->open_session();
    ASSERT_TRUE(short_lived->request_exec("head -c 10 > /dev/null"));
    bool refused = false;
    for (int i = 0; i < 100000 && !refused; ++i)
        refused = !short_lived->write_paced(std::vector<std::uint8_t>(kChunk, 'q'), kBacklog);
    EXPECT_TRUE(refused);  // the channel closed: the writer learns it instead of waiting for ever
}

}  // namespace
}  // namespace k5
