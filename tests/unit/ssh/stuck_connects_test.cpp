// Connects to servers that never answer, through the real dispatcher: however many wait, they hold only the
// connect lane, so cheap commands answer meanwhile; past the lane's bound a connect is refused at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/runtime.hpp"
#include "support/thread_count.hpp"
#include "unit/inventory/inventory_fixture.hpp"
#include "unit/port_forward/tcp_peers.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

constexpr std::size_t kStuck = 300;

TEST(StuckConnects, NeverDelayCheapCommandsAndPastTheBoundAreRefused) {
    const std::size_t bound = LaneSizes{}.connect.pending;
    ASSERT_GT(bound, kStuck);
    const std::size_t threads_before = test::thread_count();
    {
        test::SilentServer silent;
        test::CommandHarness h;
        test::open_profile(h, "stuck");
        std::string server =
            test::create_server(h, "silent", {{"host", "127.0.0.1"}, {"port", silent.port()}, {"password", "any"}});

        std::mutex mu;
        std::condition_variable cv;
        std::vector<test::Answer> answers;  // in the order they came
        auto connect = [&] {
            h.dispatcher().invoke("ssh_connect", Json{{"serverId", server}}, [&](bool ok, Json value) {
                std::lock_guard lock(mu);
                answers.push_back({ok, std::move(value)});
                cv.notify_all();
            });
        };
        auto answered = [&] {
            std::lock_guard lock(mu);
            return answers.size();
        };

        for (std::size_t i = 0; i < kStuck; ++i) connect();
        // A silent server ends a connect only at the handshake's limit: these answer while all wait.
        EXPECT_EQ(h.ok("list_servers").size(), 1u);
        EXPECT_EQ(h.ok("get_server", {{"id", server}})["name"], "silent");
        ASSERT_EQ(answered(), 0u) << answers[0].error();

        for (std::size_t i = kStuck; i < bound; ++i) connect();
        EXPECT_EQ(answered(), 0u);
        connect();  // one past the bound
        {
            std::lock_guard lock(mu);
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_FALSE(answers[0].ok);
            EXPECT_EQ(answers[0].error(), kTooManyPending);
        }
        EXPECT_EQ(h.ok("list_servers").size(), 1u);

        // The server goes: every pending connect fails as a connect, none is left waiting.
        silent.close();
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return answers.size() == bound + 1; });
        for (std::size_t i = 1; i < answers.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(answers[i].ok);
            EXPECT_EQ(answers[i].error().rfind("SSH error: Failed to connect: ", 0), 0u) << answers[i].error();
        }
    }
    EXPECT_EQ(test::thread_count(), threads_before);
}

// A connect to a healthy server answers in its own time, however many connects wait on silent servers:
// each pending connect has a thread of its lane, none waits for another to give its thread back.
TEST(StuckConnects, AHealthyConnectDoesNotWaitBehindStuckOnes) {
    K5_REQUIRE_PEER(test::SshdServer::unavailable_reason());
    constexpr std::size_t kSilent = 64;
    test::SshdServer sshd;
    test::SilentServer silent;
    test::CommandHarness h;
    test::open_profile(h, "healthy");
    std::string stuck =
        test::create_server(h, "silent", {{"host", "127.0.0.1"}, {"port", silent.port()}, {"password", "any"}});
    sshd.trust_in(h.data_dir() / "known_hosts");
    std::string healthy = h.ok("create_server", {{"server", test::sshd_server_input(sshd)}})["id"];

    std::mutex mu;
    std::condition_variable cv;
    std::size_t stuck_answers = 0;
    std::optional<test::Answer> healthy_answer;
    for (std::size_t i = 0; i < kSilent; ++i)
        h.dispatcher().invoke("ssh_connect", Json{{"serverId", stuck}}, [&](bool, Json) {
            std::lock_guard lock(mu);
            ++stuck_answers;
            cv.notify_all();
        });
    h.dispatcher().invoke("ssh_connect", Json{{"serverId", healthy}}, [&](bool ok, Json value) {
        std::lock_guard lock(mu);
        healthy_answer = test::Answer{ok, std::move(value)};
        cv.notify_all();
    });
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return healthy_answer.has_value(); });
        EXPECT_TRUE(healthy_answer->ok) << healthy_answer->error();
        // The silent servers end their connects only at the handshake's limit: all still wait.
        EXPECT_EQ(stuck_answers, 0u);
    }
    if (healthy_answer->ok) h.ok("ssh_disconnect", {{"sessionId", healthy_answer->value}});
    silent.close();
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stuck_answers == kSilent; });
}

}  // namespace
}  // namespace k5
