// X11 forwarding: display names, the cookie swap in an X client's first message, and real X clients run
// through a real sshd (X11Forwarding yes) onto a real Xvfb that takes only its own cookie.
#include "remote/ssh/x11_forwarding.hpp"

#include <gtest/gtest.h>

#include "remote/ssh/ssh_manager.hpp"
#include "support/error_text.hpp"
#include "support/scoped_env.hpp"
#include "support/sshd_server.hpp"
#include "support/xvfb_display.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::SshdServer;
using test::XvfbDisplay;

// parse_x11_display reads an optional host before the colon, a display number, and an optional
// .screen that defaults to 0. "unix" and "box/unix" hosts count as the local socket and give an
// empty host. A missing colon, non-digits, a dot with no screen, a second dot, a sign and an
// over-large number are refused.
TEST(X11DisplayTest, NamesOfSocketAndTcpDisplays) {
    struct Case {
        const char* name;
        bool ok;
        const char* host;
        unsigned number, screen;
    } cases[] = {
        {":0", true, "", 0, 0},
        {":12.1", true, "", 12, 1},
        {"unix:3", true, "", 3, 0},
        {"box/unix:4.2", true, "", 4, 2},
        {"localhost:10.0", true, "localhost", 10, 0},
        {"127.0.0.1:11", true, "127.0.0.1", 11, 0},
        {"", false, "", 0, 0},
        {"0", false, "", 0, 0},
        {":", false, "", 0, 0},
        {":x", false, "", 0, 0},
        {":1.", false, "", 0, 0},
        {":1.2.3", false, "", 0, 0},
        {":-1", false, "", 0, 0},
        {":99999", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = parse_x11_display(c.name);
        ASSERT_EQ(d.has_value(), c.ok);
        if (!d) continue;
        // The parsed display keeps the name exactly as given.
        EXPECT_EQ(d->name, c.name);
        EXPECT_EQ(d->host, c.host);
        EXPECT_EQ(d->number, c.number);
        EXPECT_EQ(d->screen, c.screen);
    }
}

// An X client's setup message in either byte order, with the given authorization name and data.
std::vector<std::uint8_t> setup_message(char order, const std::string& name, const std::vector<std::uint8_t>& data) {
    // The byte order byte decides how each 16-bit field is written: 'B' gives the high byte first,
    // anything else the low byte first.
    auto u16 = [&](std::size_t v) {
        return order == 'B' ? std::vector<std::uint8_t>{std::uint8_t(v >> 8), std::uint8_t(v)}
                            : std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8)};
    };
    // The byte order byte is followed by one unused byte.
    std::vector<std::uint8_t> m = {std::uint8_t(order), 0};
    // The four fields are protocol major 11, minor 0, then the lengths of the name and of the
    // data.
    for (std::size_t v : {std::size_t(11), std::size_t(0), name.size(), data.size()}) {
        auto b = u16(v);
        m.insert(m.end(), b.begin(), b.end());
    }
    m.insert(m.end(), {0, 0});
    m.insert(m.end(), name.begin(), name.end());
    // The name is padded to a multiple of 4. For example, a 12-byte header plus the 18-byte
    // MIT-MAGIC-COOKIE-1 gives 30, rounded up to 32; the 16 cookie bytes then end at 48, already
    // aligned.
    m.resize((m.size() + 3) & ~std::size_t{3});
    m.insert(m.end(), data.begin(), data.end());
    m.resize((m.size() + 3) & ~std::size_t{3});
    return m;
}

TEST(X11CookieTest, TheFirstMessageMustShowTheFakeCookieAndLeavesWithTheRealOne) {
    // Two distinct 16-byte cookies: the client must present fake, and the relay must pass real on.
    const X11Cookie cookie{std::vector<std::uint8_t>(16, 0xAA), std::vector<std::uint8_t>(16, 0x55)};
    const std::string mit = "MIT-MAGIC-COOKIE-1";
    for (char order : {'B', 'l'}) {
        SCOPED_TRACE(std::string("byte order ") + order);
        auto message = setup_message(order, mit, cookie.fake);
        auto expected = setup_message(order, mit, cookie.real);
        // Whatever has come so far of it waits for the rest.
        for (std::size_t n = 0; n < message.size(); ++n) {
            std::vector<std::uint8_t> part(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_EQ(swap_x11_cookie(part, cookie), Gate::Wait) << n;
        }
        auto whole = message;
        // The trailing byte checks that the swap edits only the cookie, in place, and leaves
        // whatever follows.
        whole.push_back(0x7F);  // the client's first request may follow at once
        EXPECT_EQ(swap_x11_cookie(whole, cookie), Gate::Open);
        expected.push_back(0x7F);
        EXPECT_EQ(whole, expected);

        struct Case {
            const char* what;
            std::vector<std::uint8_t> message;
        } refused[] = {
            {"the real cookie itself", setup_message(order, mit, cookie.real)},
            {"another protocol", setup_message(order, "XDM-AUTHORIZATION-1", cookie.fake)},
            {"no cookie", setup_message(order, "", {})},
            {"a shorter cookie", setup_message(order, mit, std::vector<std::uint8_t>(8, 0x55))},
        };
        for (auto& c : refused) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(swap_x11_cookie(c.message, cookie), Gate::Refuse);
        }
    }
    // Twelve zero bytes make a full fixed header, but the first byte is neither 'B' nor 'l', so it
    // is refused.
    std::vector<std::uint8_t> no_order(12, 0);
    EXPECT_EQ(swap_x11_cookie(no_order, cookie), Gate::Refuse);
}

class X11ForwardingTest : public ::testing::Test {
protected:
    // The test is skipped without an sshd or Xvfb. The sshd's key is trusted in the same
    // known_hosts file the manager is given, and DISPLAY and XAUTHORITY point at the Xvfb, so
    // local X lookups reach it with its own cookie.
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        K5_REQUIRE_PEER(XvfbDisplay::unavailable_reason());
        test::SshdOptions options;
        options.extra_config = "X11Forwarding yes\n";
        server = std::make_unique<SshdServer>(options);
        server->trust_in(tmp / "known_hosts");
        SshSettings s;
        s.known_hosts_file = tmp / "known_hosts";
        manager = std::make_unique<SSHManager>(nullptr, s);
        display_env.emplace("DISPLAY", display.name());
        authority_env.emplace("XAUTHORITY", display.authority().string());
    }
    void TearDown() override {
        // The manager is dropped before the sshd it connects to.
        manager.reset();
        server.reset();
    }
    SshLogin login_to(const SshdServer& sshd, X11Mode x11) {
        SshLogin l;
        // The server id comes from the port, so logins to the two sshd instances get different
        // ids.
        l.server_id = "server-" + std::to_string(sshd.port());
        l.host = "127.0.0.1";
        l.port = sshd.port();
        l.username = SshdServer::kUser;
        l.password = SecretText(SshdServer::kPassword);
        l.x11 = x11;
        return l;
    }
    // Runs `command` in the session's shell and answers once its "<tag>-<status>" line shows.
    bool ran(const std::string& id, const std::string& command, const std::string& tag, int status) {
        // 2>&1 brings errors into the terminal. echo tag-$? then prints the exit status, so
        // waiting for "tag-<status>" checks both that the command finished and how it ended.
        manager->send_input(id, bytes(command + " 2>&1; echo \"" + tag + "-$?\"\n"));
        bool ok = test::output_contains(sink, id, tag + "-" + std::to_string(status));
        // On a timeout, the whole terminal output is printed to explain the failure.
        if (!ok) ADD_FAILURE() << test::session_output(sink, id);
        return ok;
    }
    static std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

    test::TempDir tmp;
    test::RecordingSink sink;
    XvfbDisplay display;
    std::optional<test::ScopedEnv> display_env, authority_env;
    std::unique_ptr<SshdServer> server;
    std::unique_ptr<SSHManager> manager;
};

TEST_F(X11ForwardingTest, ServerClientsReachTheLocalDisplayOnlyThroughTheSwappedCookie) {
    // Each X11 mode gets its own session, closed before the next mode runs.
    for (auto mode : {X11Mode::Untrusted, X11Mode::Trusted}) {
        SCOPED_TRACE(as_str(mode));
        std::string id = manager->connect_login(login_to(*server, mode), sink);
        EXPECT_TRUE(ran(id, "xdpyinfo", "xdpyinfo", 0));
        // A client without the cookie the server was given gets no further than the relay.
        EXPECT_TRUE(ran(id, "XAUTHORITY=/dev/null xdpyinfo", "stranger", 1));
        // Several clients at once, each on a channel of its own.
        EXPECT_TRUE(ran(id, "for i in 1 2 3 4; do xdpyinfo >/dev/null & done; wait; xdpyinfo", "again", 0));
        manager->disconnect(id);
    }
    // A window opened on the server shows on the display, and goes with its session.
    std::string id = manager->connect_login(login_to(*server, X11Mode::Untrusted), sink);
    manager->send_input(id, bytes("xlogo -geometry 60x60+5+5 &\n"));
    // The window tree is polled until xlogo shows, then again after the disconnect until it is
    // gone.
    EXPECT_TRUE(test::eventually([&] { return display.window_tree().find("xlogo") != std::string::npos; }));
    manager->disconnect(id);
    EXPECT_TRUE(test::eventually([&] { return display.window_tree().find("xlogo") == std::string::npos; }));
}

TEST_F(X11ForwardingTest, WithoutDisplayXauthOrServerConsentTheTerminalSaysWhyAndTheShellRuns) {
    // A second sshd with default configuration, trusted in the same file, so only its refusal
    // differs.
    SshdServer plain;  // X11Forwarding no
    plain.trust_in(tmp / "known_hosts");
    struct Case {
        const char* what;
        const SshdServer* sshd;
        X11Mode mode;
        std::optional<std::string> display, path;
        const char* says;
    } cases[] = {
        {"no display", server.get(), X11Mode::Untrusted, std::nullopt, std::nullopt,
         "X11 forwarding is off for this session: DISPLAY is not set"},
        {"no xauth", server.get(), X11Mode::Untrusted, display.name(), (tmp / "empty").string(),
         "X11 forwarding is off for this session: xauth is not installed"},
        {"server says no", &plain, X11Mode::Trusted, display.name(), std::nullopt,
         "X11 forwarding is off for this session: the server refused it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The environment changes last only for this case, so the next case starts from the
        // fixture's DISPLAY and PATH.
        test::ScopedEnv env("DISPLAY", c.display);
        std::optional<test::ScopedEnv> path;
        if (c.path) path.emplace("PATH", *c.path);
        std::string id = manager->connect_login(login_to(*c.sshd, c.mode), sink);
        EXPECT_TRUE(test::output_contains(sink, id, c.says));
        // Whatever the reason given, the shell still runs, and it has no DISPLAY.
        EXPECT_TRUE(ran(id, "test -z \"$DISPLAY\"", "no-display", 0));
        manager->disconnect(id);
    }
    // Off asks for nothing and says nothing.
    std::string id = manager->connect_login(login_to(*server, X11Mode::Off), sink);
    EXPECT_TRUE(ran(id, "test -z \"$DISPLAY\"", "off", 0));
    // With Off, not even the word X11 appears in the session's output.
    EXPECT_EQ(test::session_output(sink, id).find("X11"), std::string::npos);
}

}  // namespace
}  // namespace k5
