// Running forwards through the real dispatcher: local-to-remote through a real sshd's direct-tcpip channels,
// remote-to-local as a plain relay, and how listeners start, fail, stop and end with the profile.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <future>

#include "core/ids.hpp"
#include "support/command_harness.hpp"
#include "support/sshd_server.hpp"
#include "unit/port_forward/tcp_peers.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::SshdServer;
using test::TargetServer;

const char* kProfilePassword = "Passw0rdX";

// Bytes that show any loss, duplication or reordering.
std::string pattern(std::size_t n) {
    std::string s;
    s.reserve(n + 16);
    // Numbers in increasing order, separated by commas, so a dropped, repeated or moved stretch
    // changes the text. The loop stops once at least n bytes exist, and resize trims the result to
    // exactly n.
    for (std::uint64_t i = 0; s.size() < n; ++i) s += std::to_string(i * 2654435761u) + ",";
    s.resize(n);
    return s;
}

class TunnelTest : public ::testing::Test {
protected:
    // Every test starts with a fresh profile, created and authenticated, because forward commands
    // need an active profile.
    void SetUp() override {
        h.ok("create_profile", {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}});
        ASSERT_EQ(h.ok("authenticate", {{"password", kProfilePassword}}), Json(true));
    }

    // A forward of this test's server; answers its id.
    std::string create(const std::string& type, int local_port, int remote_port, const std::string& name = "f") {
        Json in = {{"name", name},
                   {"type", type},
                   {"localPort", local_port},
                   {"remoteHost", "127.0.0.1"},
                   {"remotePort", remote_port},
                   {"autoStart", false},
                   {"autoReconnect", false}};
        // autoStart and autoReconnect are off, so a forward listens only after an explicit start.
        return h.ok("port_forward_create", {{"sessionId", session}, {"serverId", server_id}, {"input", in}})["id"];
    }
    // Returns the raw Answer rather than using h.ok, so tests can check a failed start's error
    // text.
    test::Answer start(const std::string& id) {
        return h.call("port_forward_start", {{"sessionId", session}, {"serverId", server_id}, {"forwardId", id}});
    }
    void stop(const std::string& id) { h.ok("port_forward_stop", {{"serverId", server_id}, {"forwardId", id}}); }
    // Scans the listed forwards for id; null means the forward is not listed, as after a delete.
    Json record(const std::string& id) {
        for (const auto& f : h.ok("port_forward_list", {{"serverId", server_id}}))
            if (f["id"] == id) return f;
        return nullptr;
    }

    // Connects the profile to `sshd` as a saved server; the session carries the tunnels.
    void connect_ssh(const SshdServer& sshd) {
        // The sshd's host key is written into the profile's known_hosts before the server is saved
        // and connected.
        sshd.trust_in(h.data_dir() / "known_hosts");
        server_id = h.ok("create_server", {{"server", test::sshd_server_input(sshd)}})["id"];
        session = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    }

    test::CommandHarness h;
    std::string server_id = new_uuid_v4();
    // Tests that never call connect_ssh start forwards with this session id, which names no live
    // session.
    std::string session = "no-such-session";
};

class SshTunnelTest : public TunnelTest {
protected:
    void SetUp() override {
        // The sshd check runs before the base SetUp, ahead of any profile creation.
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        TunnelTest::SetUp();
    }
};

TEST_F(SshTunnelTest, CarriesBytesBothWaysBeyondTheWindowAndThroughHalfClose) {
    SshdServer sshd;
    connect_ssh(sshd);
    TargetServer echo(TargetServer::Mode::Echo);
    TargetServer count(TargetServer::Mode::Count);
    std::uint16_t to_echo = test::unused_port(), to_count = test::unused_port();
    std::string echo_fwd = create("local-to-remote", to_echo, echo.port(), "echo");
    std::string count_fwd = create("local-to-remote", to_count, count.port(), "count");
    ASSERT_TRUE(start(echo_fwd).ok);
    ASSERT_TRUE(start(count_fwd).ok);
    EXPECT_EQ(record(echo_fwd)["status"], "active");

    EXPECT_EQ(test::exchange(to_echo, "hello"), "hello");
    // 24u << 20 is 25,165,824 bytes. exchange writes on its own thread while reading, so the
    // echo's replies are drained while the data is still going out, in both directions at once.
    std::string big = pattern(24u << 20);  // far more than the channel's window, both ways at once
    EXPECT_TRUE(test::exchange(to_echo, big) == big);
    // The answer comes only after the client ended its sending, over the half that is still open.
    EXPECT_EQ(test::exchange(to_count, big), std::to_string(big.size()) + "\n");
    // An empty send shuts the client's writing down at once, and the count is "0\n".
    EXPECT_EQ(test::exchange(to_count, ""), "0\n");

    // Several clients at once, each with a channel of its own.
    std::vector<std::future<std::string>> runs;
    // Lengths 100000 to 100005 differ, so a reply delivered to the wrong client fails the
    // comparison.
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] { return test::exchange(to_echo, pattern(100000 + i)); }));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(runs[i].get() == pattern(100000 + i)) << i;
}

TEST_F(SshTunnelTest, ForwardsOfALostSessionFollowTheNewOneAndOthersStayPut) {
    SshdServer sshd;
    connect_ssh(sshd);
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t tunnel_port = test::unused_port(), socks_port = test::unused_port();
    std::uint16_t relay_port = test::unused_port();
    std::string tunnel = create("local-to-remote", tunnel_port, echo.port(), "tunnel");
    std::string socks = create("dynamic", socks_port, 0, "socks");
    // remote-to-local here listens on relay_port and relays to the echo server, without any SSH
    // session.
    std::string relay = create("remote-to-local", echo.port(), relay_port, "relay");  // no session carries it
    for (const auto& id : {tunnel, socks, relay}) ASSERT_TRUE(start(id).ok);
    // Created but never started; it must stay stopped when the others follow the new session.
    std::string stopped = create("local-to-remote", test::unused_port(), echo.port(), "stopped");
    EXPECT_EQ(test::exchange(tunnel_port, "before"), "before");

    // Nothing has ended yet: a new session takes nothing over.
    std::string old_session = session;
    // A second session opened while the first still works; following it must move nothing.
    std::string spare = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    auto follow = [&](const std::string& to) {
        std::vector<std::string> names;
        for (const auto& f : h.ok("port_forward_follow_session", {{"serverId", server_id}, {"sessionId", to}}))
            names.push_back(f["name"].get<std::string>() + ":" + f["status"].get<std::string>());
        return names;
    };
    EXPECT_EQ(follow(spare), std::vector<std::string>{});

    // The server restarts: the old session's connection is gone with every other.
    sshd.restart();
    // Waits until a status event for the old session is seen before checking the tunnel.
    ASSERT_TRUE(test::eventually([&] { return test::status_events(h.sink, old_session) > 0; }));
    EXPECT_NE(test::exchange(tunnel_port, "lost"), "lost");
    // Until then they show as stopped, with the reason.
    for (const auto& id : {tunnel, socks}) {
        EXPECT_EQ(record(id)["status"], "stopped");
        EXPECT_TRUE(record(id)["errorMessage"].get<std::string>().starts_with("The connection has ended: "))
            << record(id);
    }
    // The tunnel's listening port is closed until a new session takes the forward over.
    EXPECT_LT(test::connect_to(tunnel_port).get(), 0);
    session = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    // Only the forwards stopped by the lost session move, and they come back active in creation
    // order.
    EXPECT_EQ(follow(session), (std::vector<std::string>{"tunnel:active", "socks:active"}));
    EXPECT_EQ(test::exchange(tunnel_port, "after"), "after");
    EXPECT_EQ(record(stopped)["status"], "stopped");
    EXPECT_EQ(record(relay)["status"], "active");
    // Once moved, they stay.
    EXPECT_EQ(follow(session), std::vector<std::string>{});
}

TEST_F(SshTunnelTest, StopClosesTheListeningPortWhileARelayGoesOn) {
    SshdServer sshd;
    connect_ssh(sshd);
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("local-to-remote", port, echo.port());
    ASSERT_TRUE(start(id).ok);
    UniqueFd running = test::connect_to(port);
    ASSERT_TRUE(test::send_all(running.get(), "one"));
    // read_exactly waits for all 3 echoed bytes rather than whatever the first recv returns.
    EXPECT_EQ(test::read_exactly(running.get(), 3), "one");

    // Stopping closes only the listening socket; the connection accepted before it keeps its
    // relay.
    stop(id);
    EXPECT_EQ(record(id)["status"], "stopped");
    EXPECT_LT(test::connect_to(port).get(), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    ASSERT_TRUE(test::send_all(running.get(), "two"));
    EXPECT_EQ(test::read_exactly(running.get(), 3), "two");
}

TEST_F(SshTunnelTest, ClientsAreClosedWhenTheServerRefusesForwarding) {
    test::SshdOptions options;
    options.allow_tcp_forwarding = false;
    SshdServer sshd(options);
    connect_ssh(sshd);
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("local-to-remote", port, echo.port());
    ASSERT_TRUE(start(id).ok);
    // With the server refusing forwarding, each client is accepted and then closed with no bytes
    // back, twice in a row.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(test::exchange(port, "lost"), "");  // accepted, then closed
    // A refused channel leaves the forward active with no error message recorded.
    EXPECT_EQ(record(id)["status"], "active");
    EXPECT_TRUE(record(id)["errorMessage"].is_null());
}

TEST_F(TunnelTest, BusyPortGivesTheBindTextThenAStartAfterFreeingIt) {
    std::uint16_t port = test::unused_port();
    std::string id = create("local-to-remote", port, 22);
    std::string expected =
        "Failed to bind to 127.0.0.1:" + std::to_string(port) + ": Address already in use (os error 98)";
    {
        // The holder binds and listens on the port only inside this block, so the port is free
        // again once the block ends.
        UniqueFd holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = test::loopback(port);
        ASSERT_EQ(::bind(holder.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(holder.get(), 1), 0);
        test::Answer busy = start(id);
        EXPECT_FALSE(busy.ok);
        EXPECT_EQ(busy.error(), expected);
        EXPECT_EQ(record(id)["status"], "error");
        EXPECT_EQ(record(id)["errorMessage"], expected);
    }
    ASSERT_TRUE(start(id).ok);
    // A start of a forward that is already listening is rejected and leaves the running listener
    // in place.
    EXPECT_EQ(start(id).error(), "Port forward is already active");

    // The session id names no live session: listed, the forward shows as stopped with the reason.
    EXPECT_EQ(record(id)["status"], "stopped");
    // The listener started without error, but listing shows the forward stopped because the
    // session id names no live session.
    EXPECT_EQ(record(id)["errorMessage"], "The SSH session has ended");
    EXPECT_NE(test::exchange(port, "anyone?"), "anyone?");
}

TEST_F(TunnelTest, RemoteToLocalListensOnLoopbackOnly) {
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("remote-to-local", echo.port(), port);
    ASSERT_TRUE(start(id).ok);
    EXPECT_TRUE(test::exchange(port, pattern(300000)) == pattern(300000));
    // Another address of this machine, still on loopback: a listener on every interface would answer it.
    EXPECT_LT(test::connect_to(port, "127.0.0.2").get(), 0);
    EXPECT_EQ(errno, ECONNREFUSED);

    // A second forward on the same remote port fails to bind, and the remote-to-local error adds a
    // note to the bind text.
    std::string other = create("remote-to-local", echo.port(), port);
    test::Answer busy = start(other);
    EXPECT_EQ(busy.error(), "Failed to bind to 127.0.0.1:" + std::to_string(port) +
                                ": Address already in use (os error 98). Note: Remote-to-local forwarding requires "
                                "the remote server to accept connections on this port.");
    stop(id);
}

TEST_F(TunnelTest, WhatListensCannotBeChangedUnderIt) {
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("remote-to-local", echo.port(), port, "before");
    ASSERT_TRUE(start(id).ok);
    auto update = [&](int remote_port, const std::string& name) {
        Json in = {{"name", name},
                   {"type", "remote-to-local"},
                   {"localPort", echo.port()},
                   {"remoteHost", "127.0.0.1"},
                   {"remotePort", remote_port},
                   {"autoStart", true},
                   {"autoReconnect", false}};
        return h.call("port_forward_update", {{"serverId", server_id}, {"forwardId", id}, {"input", in}});
    };
    // Changing the remote port of an active forward is rejected, and the stored port stays as it
    // was.
    EXPECT_EQ(update(port + 1, "moved").error(),
              "Port forward is active: stop it before changing its type, ports or host");
    EXPECT_EQ(record(id)["remotePort"], port);
    // Same ports and type with a new name and autoStart flipped is accepted while active.
    EXPECT_TRUE(update(port, "renamed").ok);  // the label and the inert flags may change
    EXPECT_EQ(record(id)["name"], "renamed");
    stop(id);
    // Once stopped, the same port change is accepted.
    EXPECT_TRUE(update(port + 1, "moved").ok);
    EXPECT_EQ(record(id)["remotePort"], port + 1);
}

TEST_F(TunnelTest, OverlappingStartsLeaveOneListenerThatStopEnds) {
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("remote-to-local", echo.port(), port);
    std::vector<std::future<test::Answer>> starts;
    // Eight concurrent starts of one forward. Depending on timing, each loser sees either "already
    // active" or "already starting", and exactly one start succeeds.
    for (int i = 0; i < 8; ++i) starts.push_back(std::async(std::launch::async, [&] { return start(id); }));
    int ok = 0;
    for (auto& s : starts) {
        test::Answer a = s.get();
        if (a.ok) {
            ++ok;
        } else {
            EXPECT_TRUE(a.error() == "Port forward is already active" ||
                        a.error() == "Port forward is already starting")
                << a.error();
        }
    }
    EXPECT_EQ(ok, 1);
    stop(id);
    // After the stop, no listener left over from a losing start still accepts on the port.
    EXPECT_LT(test::connect_to(port).get(), 0);  // nothing left listening
}

TEST_F(TunnelTest, DeletingAnActiveForwardEndsItsListener) {
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("remote-to-local", echo.port(), port);
    ASSERT_TRUE(start(id).ok);
    // The delete answers null, and the forward's listener is closed with it.
    EXPECT_EQ(h.ok("port_forward_delete", {{"serverId", server_id}, {"forwardId", id}}), Json(nullptr));
    EXPECT_LT(test::connect_to(port).get(), 0);
    EXPECT_EQ(record(id), Json(nullptr));
}

TEST_F(TunnelTest, LoggingOutStopsEveryForwardOfTheProfile) {
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t tunnel_port = test::unused_port(), plain_port = test::unused_port();
    // The local-to-remote forward is never started; it is used only to show that a start after
    // logout fails.
    std::string tunnel = create("local-to-remote", tunnel_port, echo.port());
    std::string plain = create("remote-to-local", echo.port(), plain_port);
    ASSERT_TRUE(start(plain).ok);
    EXPECT_EQ(test::exchange(plain_port, "before"), "before");
    h.ok("logout");
    EXPECT_LT(test::connect_to(plain_port).get(), 0);  // closed with the profile, SSH session or none
    // After logout no profile is active, so a start is refused before any listener is tried.
    EXPECT_EQ(h.fails("port_forward_start", {{"sessionId", session}, {"serverId", server_id}, {"forwardId", tunnel}}),
              "Authentication error: No active profile");
}

TEST_F(TunnelTest, RunningOutOfDescriptorsPausesTheListenerInsteadOfEndingIt) {
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("remote-to-local", echo.port(), port);
    ASSERT_TRUE(start(id).ok);

    // The client socket is made before the limit drops, so it does not need one of the descriptors
    // the fillers take.
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    std::vector<UniqueFd> fillers;
    {
        rlimit low = saved;
        // A soft limit of 1024, then /dev/null opened until open fails, leaves the process with no
        // free descriptor for the listener's accept.
        low.rlim_cur = 1024;
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            fillers.emplace_back(fd);
        }
        sockaddr_in a = test::loopback(port);
        // The handshake completes into the backlog, but the listener cannot accept it while no
        // descriptor is free.
        ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);  // queued, not taken
        std::this_thread::sleep_for(std::chrono::milliseconds(400));                       // accept fails a few times
    }
    // Frees the fillers and restores the old limit; the listener must then take the queued client
    // and relay it.
    fillers.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(record(id)["status"], "active");
    ASSERT_TRUE(test::send_all(client.get(), "after"));
    EXPECT_EQ(test::read_exactly(client.get(), 5), "after");
    // A new client after the shortage is relayed as well, so the listener kept accepting.
    EXPECT_EQ(test::exchange(port, "next"), "next");
    stop(id);
}

TEST_F(TunnelTest, AListenerWhoseSocketFailsShowsAsError) {
    TargetServer echo(TargetServer::Mode::Echo);
    std::uint16_t port = test::unused_port();
    std::string id = create("remote-to-local", echo.port(), port);
    ASSERT_TRUE(start(id).ok);
    // Shut the listener's own socket down from outside, as a failing network stack would.
    bool found = false;
    // Looks through the process's own descriptors for the forward's listening socket.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int listening = 0;
        socklen_t optlen = sizeof listening;
        // Descriptors that are not IPv4 sockets fail getsockname or have another family, and are
        // skipped.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) continue;
        if (ntohs(a.sin_port) != port) continue;
        // Connections accepted on the same port share its local address; SO_ACCEPTCONN keeps only
        // the listening socket.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optlen) != 0 || !listening) continue;
        ::shutdown(fd, SHUT_RDWR);
        found = true;
    }
    ASSERT_TRUE(found);
    // After the shutdown, accept fails with EINVAL, and the forward's status turns to error with
    // that text.
    ASSERT_TRUE(test::eventually([&] { return record(id)["status"] == "error"; }));
    EXPECT_EQ(record(id)["errorMessage"], "Accept error: Invalid argument (os error 22)");
    // A new start replaces the failed listener.
    ASSERT_TRUE(start(id).ok);
    // The restarted listener relays again on the same port.
    EXPECT_EQ(test::exchange(port, "again"), "again");
    stop(id);
}

}  // namespace
}  // namespace k5
