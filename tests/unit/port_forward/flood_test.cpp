// Forwards under a flood of local clients, and what they leave behind when the profile closes: a bounded
// number of relayed connections per forward, no thread per connection, and every thread joined at logout.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include "core/ids.hpp"
#include "core/runtime.hpp"
#include "remote/port_forward/forward_listener.hpp"
#include "support/command_harness.hpp"
#include "support/thread_count.hpp"
#include "unit/inventory/inventory_fixture.hpp"
#include "unit/port_forward/tcp_peers.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

constexpr std::size_t kClients = 2000;

// True once the peer has closed the connection (end of stream or reset), without waiting.
bool closed_by_peer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

class ForwardFloodTest : public ::testing::Test {
protected:
    void SetUp() override {
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        if (lim.rlim_max < 3 * kClients) GTEST_SKIP() << "the open-file limit is below " << 3 * kClients;
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
        Runtime::shared();  // the app's runtime exists from start-up; its workers are not the forwards'
        threads_without_profile = threads_beside_runtimes();
        test::open_profile(h, "flood");
    }

    // The process's threads but those the runtimes have started as their tasks needed them.
    std::size_t threads_beside_runtimes() const {
        return test::thread_count() - h.runtime().threads() - Runtime::shared().threads();
    }

    // A remote-to-local forward to a target that takes connections into its backlog and never answers.
    std::uint16_t start_forward() {
        target_port = test::unused_port();
        target = std::make_unique<UniqueFd>(listen_on_loopback(target_port));
        std::uint16_t port = test::unused_port();
        Json in = {{"name", "flood"},           {"type", "remote-to-local"}, {"localPort", target_port},
                   {"remoteHost", "127.0.0.1"}, {"remotePort", port},        {"autoStart", false},
                   {"autoReconnect", false}};
        Json f = h.ok("port_forward_create", {{"sessionId", "s"}, {"serverId", server}, {"input", in}});
        h.ok("port_forward_start", {{"sessionId", "s"}, {"serverId", server}, {"forwardId", f["id"]}});
        return port;
    }

    test::CommandHarness h;
    std::size_t threads_without_profile = 0;
    std::string server = new_uuid_v4();
    std::uint16_t target_port = 0;
    std::unique_ptr<UniqueFd> target;
};

TEST_F(ForwardFloodTest, TwoThousandClientsGetTheCapNoThreadEachAndTheAppKeepsWorking) {
    std::uint16_t port = start_forward();
    std::size_t threads_with_forward = threads_beside_runtimes();

    std::vector<UniqueFd> clients;
    for (std::size_t i = 0; i < kClients; ++i) {
        clients.push_back(test::connect_to(port));
        ASSERT_GE(clients.back().get(), 0) << i;
    }
    // Past the cap, clients are closed as soon as they are taken; the others stay relayed.
    std::size_t refused = 0;
    ASSERT_TRUE(test::eventually([&] {
        refused = 0;
        for (const auto& c : clients) refused += closed_by_peer(c.get()) ? 1 : 0;
        return refused == kClients - kMaxForwardConnections;
    })) << refused;
    EXPECT_LE(threads_beside_runtimes(), threads_with_forward + 2);
    EXPECT_LT(test::thread_count(), 64u);  // the runtimes' lanes included

    // The rest of the app still has descriptors and threads to answer with.
    EXPECT_EQ(h.ok("list_servers"), Json::array());
    test::create_server(h, "still works");
    EXPECT_GE(UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)).get(), 0);

    // Relays that end give their places back: resetting their targets ends all of them.
    target = std::make_unique<UniqueFd>(-1);
    for (const auto& c : clients) EXPECT_TRUE(test::eventually([&] { return closed_by_peer(c.get()); }));
    target = std::make_unique<UniqueFd>(listen_on_loopback(target_port));
    ASSERT_TRUE(test::eventually([&] {
        UniqueFd next = test::connect_to(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return next.get() >= 0 && !closed_by_peer(next.get());
    }));
}

TEST_F(ForwardFloodTest, LoggingOutEndsEveryRelayAndJoinsEveryThread) {
    std::uint16_t port = start_forward();
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 20; ++i) clients.push_back(test::connect_to(port));
    h.ok("logout");
    for (const auto& c : clients) EXPECT_TRUE(test::eventually([&] { return closed_by_peer(c.get()); }));
    EXPECT_LT(test::connect_to(port).get(), 0);
    EXPECT_EQ(threads_beside_runtimes(), threads_without_profile);
}

}  // namespace
}  // namespace k5
