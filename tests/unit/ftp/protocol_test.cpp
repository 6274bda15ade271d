// The client's exchanges with a scripted peer: what it sends, what it accepts, and what it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"
#include "support/error_text.hpp"
#include "support/files.hpp"
#include "support/scripted_ftp_server.hpp"
#include "support/temp_dir.hpp"

namespace k5::ftp {
namespace {

// The sessions these tests connect, as one open profile holds them.
FtpSessions SESSIONS;

using test::error_text;

using test::ScriptedFtpServer;
using test::ScriptedPeer;
using Lines = std::vector<std::string>;

using Answer = std::function<void(ScriptedPeer&, const std::string& command)>;

// Logs in, then lets `answer` reply to every command until QUIT (answered 221) or the connection ends.
ScriptedFtpServer::Script serving(Answer answer = {}) {
    // The peer first completes the login, then reads commands until an empty one, which marks the
    // end of the connection.
    return [answer](ScriptedPeer& p) {
        p.login();
        for (std::string c = p.command(); !c.empty(); c = p.command()) {
            if (c == "QUIT") {
                p.send("221 bye\r\n");
                return;
            }
            // Without an answer function, every command after login gets 502.
            if (answer)
                answer(p, c);
            else
                p.send("502 not here\r\n");
        }
    };
}

// Limits in milliseconds (the listing limit of 2000 is reported as "2 s" below), kept short so
// that timeout cases end quickly.
FtpLimits short_limits() {
    FtpLimits l;
    l.connect = Duration(2000);
    l.reply = Duration(300);
    l.data = Duration(300);
    return l;
}

FtpLogin login_to(ScriptedFtpServer& s, std::string protocol = "ftp", std::optional<bool> passive = std::nullopt) {
    // An empty passive leaves the client its default data mode; false selects active mode, as the
    // PORT tests need.
    return FtpLogin{"127.0.0.1", s.port(), "u", SecretText("p"), std::move(protocol), passive};
}

const Lines kLogin = {"USER u", "PASS p", "TYPE I"};

Lines with_login(Lines more) {
    Lines all = kLogin;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Answering USER with 230 skips PASS entirely, while an empty password that the server asks for is
// still sent as "PASS " with nothing after it.
TEST(FtpProtocol, LoginSendsPasswordOnlyWhenAsked) {
    ScriptedFtpServer no_password([](ScriptedPeer& p) {
        p.send("220 ready\r\n");
        p.reply("230 come in\r\n");
        p.reply("200 binary\r\n");
        p.reply("221 bye\r\n");
    });
    connect_ftp_session(SESSIONS, "user-only", login_to(no_password));
    SESSIONS.disconnect("user-only");
    no_password.finish();
    EXPECT_EQ(no_password.commands(), (Lines{"USER u", "TYPE I", "QUIT"}));

    ScriptedFtpServer empty_password(serving());
    FtpLogin login = login_to(empty_password);
    login.password = SecretText();
    connect_ftp_session(SESSIONS, "empty-password", login);
    SESSIONS.disconnect("empty-password");
    empty_password.finish();
    EXPECT_EQ(empty_password.commands(), (Lines{"USER u", "PASS ", "TYPE I", "QUIT"}));
}

// FTPS and logins containing CR, LF or NUL are refused before any connection is made, so the
// server's only connection is the later plain one.
TEST(FtpProtocol, NothingLeavesTheMachineForFtpsOrABrokenLogin) {
    ScriptedFtpServer server(serving());
    EXPECT_EQ(error_text([&] { connect_ftp_session(SESSIONS, "ftps", login_to(server, "ftps")); }),
              "FTP error: FTPS is not yet supported in this version. Please use FTP or SSH/SFTP instead.");
    for (auto [user, password] :
         {std::pair<std::string, std::string>{"u\r\nDELE x", "p"}, {"u", "p\nDELE x"}, {std::string("u\0x", 3), "p"}}) {
        FtpLogin login = login_to(server);
        login.username = user;
        login.password = SecretText(password);
        EXPECT_EQ(error_text([&] { connect_ftp_session(SESSIONS, "broken", login); }),
                  "FTP error: Login failed: Invalid argument: CR, LF and NUL characters are not allowed");
    }
    // Any other protocol text is spoken as FTP; this connection is the first the server has seen.
    connect_ftp_session(SESSIONS, "plain", login_to(server, "sftp-ish"));
    SESSIONS.disconnect("plain");
    server.finish();
    EXPECT_EQ(server.connections(), 1u);
    // The plain session sends only the login commands and QUIT.
    EXPECT_EQ(server.commands(0), with_login({"QUIT"}));
}

TEST(FtpProtocol, GreetingMustBe220) {
    struct Case {
        const char* greeting;
        std::string failure;
    } cases[] = {
        {"421 too busy\r\n", "FTP error: Failed to connect: Invalid response: [421] 421 too busy\r\n"},
        {"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n",
         "FTP error: Failed to connect: Response contains an invalid syntax"},
        {"220-Welcome\r\n220-to the\r\n220 server\r\n", "no error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greeting);
        // The replies after the greeting serve the successful case; the peer then waits until the
        // client closes.
        ScriptedFtpServer server([&](ScriptedPeer& p) {
            p.send(c.greeting);
            p.reply("331 pw\r\n");
            p.reply("230 in\r\n");
            p.reply("200 binary\r\n");
            p.until_closed();
        });
        EXPECT_EQ(error_text([&] { connect_ftp_session(SESSIONS, "greeting", login_to(server), short_limits()); }),
                  c.failure);
        // Runs every round, clearing the session that succeeded before the next round reuses the
        // id.
        SESSIONS.disconnect("greeting");
    }
}

// Connecting again under an id replaces the session: the first connection is dropped without QUIT
// and later commands go over the second.
TEST(FtpProtocol, ReconnectingUnderOneIdClosesTheFirstWithoutQuit) {
    ScriptedFtpServer server(serving([](ScriptedPeer& p, const std::string&) { p.send("250 ok\r\n"); }));
    connect_ftp_session(SESSIONS, "twice", login_to(server));
    connect_ftp_session(SESSIONS, "twice", login_to(server));
    ftp_delete_file(SESSIONS, "twice", "f");
    SESSIONS.disconnect("twice");
    server.finish();
    EXPECT_EQ(server.commands(0), kLogin);  // ended by the client without QUIT
    EXPECT_EQ(server.commands(1), with_login({"DELE f", "QUIT"}));
}

// Each operation stops at its first failed reply: the listing sends no PASV or LIST after CWD
// fails, and the rename sends no RNTO.
TEST(FtpProtocol, AFailedStepEndsTheExchange) {
    ScriptedFtpServer server(serving([](ScriptedPeer& p, const std::string&) { p.send("550 Nope.\r\n"); }));
    connect_ftp_session(SESSIONS, "steps", login_to(server));
    EXPECT_EQ(error_text([&] { ftp_list_directory(SESSIONS, "steps", "/locked"); }),
              "FTP error: Failed to change directory: Invalid response: [550] 550 Nope.\r\n");
    EXPECT_EQ(error_text([&] { ftp_rename(SESSIONS, "steps", "/missing", "/new"); }),
              "FTP error: Failed to rename: Invalid response: [550] 550 Nope.\r\n");
    SESSIONS.disconnect("steps");
    server.finish();
    EXPECT_EQ(server.commands(), with_login({"CWD /locked", "RNFR /missing", "QUIT"}));
}

// A listing of `data` on a scripted server; passive mode answers PASV with `pasv_host`.
ScriptedFtpServer::Script listing(std::string data, std::string final_reply, std::string pasv_host = "127,0,0,1") {
    // LIST opens the data connection, sends `data`, closes it and only then sends `final_reply`,
    // so the client reads the whole payload before the verdict.
    return serving([=](ScriptedPeer& p, const std::string& c) {
        if (c.rfind("CWD", 0) == 0) {
            p.send("250 ok\r\n");
        } else if (c == "PASV") {
            p.send_pasv_reply(pasv_host);
        } else if (c == "LIST") {
            p.accept_data();
            p.send("150 here it comes\r\n");
            p.send_data(data);
            p.close_data();
            p.send(final_reply);
        } else {
            p.send("502 no\r\n");
        }
    });
}

// Blank lines and the total line are skipped, and a last line without CR LF still counts. An
// undecodable name fails the whole listing unless the final reply is an error, which is then
// reported instead. A final reply other than 226 fails even after good data.
TEST(FtpProtocol, ListingLinesAndTheirFailures) {
    const std::string line = "-rw-r--r-- 1 a b 3 Jan 1 2024 f\r\n";
    struct Case {
        std::string data, final_reply, result;
    } cases[] = {
        {line + "\r\n" + "total 8\n" + "drwxr-xr-x 2 a b 0 Jan 1 2024 d", "226 done\r\n", "f,d"},
        {"", "226 done\r\n", ""},
        {line + "-rw-r--r-- 1 a b 3 Jan 1 2024 \xFF\r\n", "226 done\r\n",
         "FTP error: Failed to list directory: Response contains an invalid syntax"},
        {line + "\xFF\r\n", "426 aborted\r\n",
         "FTP error: Failed to list directory: Invalid response: [426] 426 aborted\r\n"},
        {line, "451 local error\r\n",
         "FTP error: Failed to list directory: Invalid response: [451] 451 local error\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        ScriptedFtpServer server(listing(c.data, c.final_reply));
        connect_ftp_session(SESSIONS, "listing", login_to(server));
        std::string result;
        try {
            for (const auto& f : ftp_list_directory(SESSIONS, "listing", "/x"))
                result += (result.empty() ? "" : ",") + f.name;
        } catch (const AppError& e) {
            result = e.display();
        }
        EXPECT_EQ(result, c.result);
        SESSIONS.disconnect("listing");
        server.finish();
        // Every case, failures included, sends the same commands, so no case stops early or sends
        // extra.
        EXPECT_EQ(server.commands(), with_login({"CWD /x", "PASV", "LIST", "QUIT"}));
    }
}

TEST(FtpProtocol, PassiveModeConnectsToTheServerItTalksTo) {
    // The reply names another host; the data connection still goes to the control connection's peer.
    ScriptedFtpServer server(listing("-rw-r--r-- 1 a b 3 Jan 1 2024 f\r\n", "226 done\r\n", "10,9,8,7"));
    connect_ftp_session(SESSIONS, "redirect", login_to(server), short_limits());
    auto files = ftp_list_directory(SESSIONS, "redirect", "/");
    ASSERT_EQ(files.size(), 1u);
    // The entry's path joins the listed directory "/" and the name.
    EXPECT_EQ(files[0].path, "/f");
    SESSIONS.disconnect("redirect");
}

TEST(FtpProtocol, ActiveModeTakesOnlyTheServersConnection) {
    std::string port_command;
    ScriptedFtpServer server(serving([&](ScriptedPeer& p, const std::string& c) {
        if (c.rfind("PORT", 0) == 0) {
            port_command = c;
            p.send("200 ok\r\n");
        } else if (c.rfind("RETR", 0) == 0) {
            p.send("150 sending\r\n");
            p.connect_data(port_command, "127.0.0.2");  // someone else on the machine gets there first
            p.send_data("intruder");
            p.close_data();
            p.connect_data(port_command, "127.0.0.1");
            p.send_data("genuine");
            p.close_data();
            p.send("226 done\r\n");
        } else {
            p.send("502 no\r\n");
        }
    }));
    // false for passive makes the client send PORT, which the script records and uses to connect
    // back.
    connect_ftp_session(SESSIONS, "active", login_to(server, "ftp", false), short_limits());
    EXPECT_EQ(ftp_download_file(SESSIONS, "active", "f"), "genuine");
    SESSIONS.disconnect("active");
    server.finish();
    // The PORT command advertises 127,0,0,1, the address of the control connection.
    EXPECT_EQ(port_command.rfind("PORT 127,0,0,1,", 0), 0u);
}

// In active mode, a server that accepts STOR but never connects makes the upload fail with a
// timeout under the short data limit instead of waiting forever.
TEST(FtpProtocol, ActiveModeGivesUpWhenTheServerNeverConnects) {
    ScriptedFtpServer server(serving([](ScriptedPeer& p, const std::string& c) {
        if (c.rfind("PORT", 0) == 0)
            p.send("200 ok\r\n");
        else if (c.rfind("STOR", 0) == 0)
            p.send("150 go ahead\r\n");  // and never connects
        else
            p.send("502 no\r\n");
    }));
    connect_ftp_session(SESSIONS, "no-data", login_to(server, "ftp", false), short_limits());
    EXPECT_EQ(error_text([&] { ftp_upload_file(SESSIONS, "no-data", "f", "bytes"); }),
              "FTP error: Failed to upload: Connection error: Connection timed out (os error 110)");
    SESSIONS.disconnect("no-data");
}

// The server closes the data connection before the 32 MiB upload (32 << 20 bytes) is sent and
// replies 552; the client reports that reply rather than the failure of its own write.
TEST(FtpProtocol, AServerThatCutsATransferShortIsHeard) {
    ScriptedFtpServer server(serving([](ScriptedPeer& p, const std::string& c) {
        if (c == "PASV") {
            p.send_pasv_reply();
        } else if (c.rfind("STOR", 0) == 0) {
            p.accept_data();
            p.send("150 go ahead\r\n");
            p.close_data();
            p.send("552 Disk full\r\n");
        } else {
            p.send("502 no\r\n");
        }
    }));
    connect_ftp_session(SESSIONS, "cut", login_to(server));
    EXPECT_EQ(error_text([&] { ftp_upload_file(SESSIONS, "cut", "f", std::string(32 << 20, 'x')); }),
              "FTP error: Failed to upload: Invalid response: [552] 552 Disk full\r\n");
    SESSIONS.disconnect("cut");
    server.finish();
    EXPECT_EQ(server.commands(), with_login({"PASV", "STOR f", "QUIT"}));
}

// A reply timeout on one session leaves another session, on its own server, working meanwhile.
TEST(FtpProtocol, ASilentServerTimesOutAndHoldsNoOneElseUp) {
    ScriptedFtpServer silent(serving([](ScriptedPeer&, const std::string&) {}));
    ScriptedFtpServer lively(serving([](ScriptedPeer& p, const std::string&) { p.send("250 ok\r\n"); }));
    connect_ftp_session(SESSIONS, "silent", login_to(silent), short_limits());
    connect_ftp_session(SESSIONS, "lively", login_to(lively), short_limits());

    EXPECT_EQ(error_text([&] { ftp_delete_file(SESSIONS, "silent", "a"); }),
              "FTP error: Failed to delete: Connection error: Connection timed out (os error 110)");
    ftp_delete_file(SESSIONS, "lively", "b");
    // The timed-out connection is shut: a late reply can never pass for the answer to a later command.
    EXPECT_EQ(error_text([&] { ftp_delete_file(SESSIONS, "silent", "c"); }),
              "FTP error: Failed to delete: Connection error: Broken pipe (os error 32)");
    SESSIONS.disconnect("silent");
    SESSIONS.disconnect("lively");
    silent.finish();
    // DELE c never reached the server: the timed-out connection was shut, and the call failed on
    // the broken pipe.
    EXPECT_EQ(silent.commands(), with_login({"DELE a"}));
}

// The 257 reply spans three lines, one of them without a code; the client must consume all of them
// so the next MKD gets its own 550.
TEST(FtpProtocol, MultiLineRepliesAreReadToTheirEnd) {
    ScriptedFtpServer server(serving([](ScriptedPeer& p, const std::string& command) {
        if (command == "MKD /new")
            p.send("257-Created\r\n the directory\r\n257 \"/new\"\r\n");
        else
            p.send("550 Exists.\r\n");
    }));
    connect_ftp_session(SESSIONS, "multi", login_to(server));
    EXPECT_NO_THROW(ftp_create_directory(SESSIONS, "multi", "/new"));
    // A line of the first reply left unread would be taken as this one's answer, a success.
    EXPECT_EQ(error_text([] { ftp_create_directory(SESSIONS, "multi", "/again"); }),
              "FTP error: Failed to create directory: Invalid response: [550] 550 Exists.\r\n");
    SESSIONS.disconnect("multi");
    server.finish();
    EXPECT_EQ(server.commands(), with_login({"MKD /new", "MKD /again", "QUIT"}));
}

// A server that lists without end: `line` again and again, `pause` between, until the client hangs up.
ScriptedFtpServer::Script endless_listing(std::string line, std::chrono::milliseconds pause) {
    // Sends `line` over and over on the data connection, waiting `pause` ms between sends, until a
    // send fails or the client closes, then ends with 426. Commands other than PASV and LIST get
    // 250.
    return serving([line, pause](ScriptedPeer& p, const std::string& c) {
        if (c == "PASV") {
            p.send_pasv_reply();
        } else if (c == "LIST") {
            p.accept_data();
            p.send("150 here it comes\r\n");
            // The loop body is empty: both calls do the work, and the loop stops as soon as either
            // reports the data connection gone.
            while (p.send_data(line) && p.data_open_after(static_cast<int>(pause.count()))) {
            }
            p.close_data();
            p.send("426 cut short\r\n");
        } else {
            p.send("250 ok\r\n");
        }
    });
}

// Bursts of about 4 KiB with no pause overrun the 64 KiB bound (64 << 10), while one line a second
// outlasts the 2000 ms limit. Either way the client drops the data connection, reads the 426 and
// keeps the session usable.
TEST(FtpProtocol, AListingIsBoundInBytesAndInTime) {
    const std::string line = "-rw-r--r-- 1 a b 3 Jan 1 2024 f\r\n";
    std::string block;
    while (block.size() < 4096) block += line;
    FtpLimits limits;
    limits.max_listing_bytes = 64 << 10;
    limits.listing = Duration(2000);
    struct Case {
        ScriptedFtpServer::Script script;
        std::string failure;
    } cases[] = {
        {endless_listing(block, std::chrono::milliseconds(0)),
         "FTP error: Failed to list directory: FTP listing exceeds 64 KiB"},
        {endless_listing(line, std::chrono::milliseconds(1000)),
         "FTP error: Failed to list directory: FTP listing took longer than 2 s"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.failure);
        ScriptedFtpServer server(c.script);
        connect_ftp_session(SESSIONS, "hostile", login_to(server), limits);
        EXPECT_EQ(error_text([] { ftp_list_directory(SESSIONS, "hostile", "/"); }), c.failure);
        // The final reply was read: the session is still in step.
        EXPECT_NO_THROW(ftp_delete_file(SESSIONS, "hostile", "x"));
        SESSIONS.disconnect("hostile");
    }
}

// Disconnect must not wait behind a listing that is still running on the session.
TEST(FtpProtocol, DisconnectAnswersWhileTheSessionIsBusy) {
    // One listing line a second for ever, with the default limits: only the disconnect ends it.
    ScriptedFtpServer server(endless_listing("-rw-r--r-- 1 a b 3 Jan 1 2024 f\r\n", std::chrono::milliseconds(1000)));
    connect_ftp_session(SESSIONS, "busy", login_to(server));
    auto listing =
        std::async(std::launch::async, [] { return error_text([] { ftp_list_directory(SESSIONS, "busy", "/"); }); });
    while (server.commands().size() < kLogin.size() + 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto started = std::chrono::steady_clock::now();
    SESSIONS.disconnect("busy");
    // The disconnect returns within 5 s even though the listing alone would never end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The interrupted listing fails with a closed-session error, and afterwards the id is gone.
    EXPECT_EQ(listing.get(), "FTP error: Failed to list directory: Connection error: the session was closed");
    EXPECT_EQ(error_text([] { ftp_list_directory(SESSIONS, "busy", "/"); }), "FTP error: Session not found");
}

// A folder download skips names that climb out with .. as well as the bare .. entry, so only
// ok.txt is fetched and written.
TEST(FtpProtocol, AFolderDownloadWritesOnlyInsideItsFolder) {
    // Names a hostile server may list: none of them may reach outside the local folder.
    const std::string entries =
        "-rw-r--r-- 1 a b 2 Jan 1 2024 ../evil\r\n"
        "-rw-r--r-- 1 a b 2 Jan 1 2024 sub/../../evil\r\n"
        "-rw-r--r-- 1 a b 2 Jan 1 2024 ..\r\n"
        "-rw-r--r-- 1 a b 2 Jan 1 2024 ok.txt\r\n";
    ScriptedFtpServer server(serving([&](ScriptedPeer& p, const std::string& c) {
        if (c.rfind("CWD", 0) == 0) {
            p.send("250 ok\r\n");
        } else if (c == "PASV") {
            p.send_pasv_reply();
        } else if (c == "LIST" || c.rfind("RETR", 0) == 0) {
            p.accept_data();
            p.send("150 here it comes\r\n");
            p.send_data(c == "LIST" ? entries : "hi");
            p.close_data();
            p.send("226 done\r\n");
        } else if (c.rfind("SIZE", 0) == 0) {
            p.send("213 2\r\n");
        } else {
            p.send("502 no\r\n");
        }
    }));
    connect_ftp_session(SESSIONS, "names", login_to(server));
    test::TempDir local;
    ftp_download_dir(SESSIONS, "names", "/d", (local / "inside").string(), {});
    SESSIONS.disconnect("names");
    server.finish();
    EXPECT_EQ(test::read_file(local / "inside" / "ok.txt"), "hi");
    std::vector<std::string> found;
    // Walks everything under the temporary folder, so a file written outside "inside" would show
    // up in the list.
    for (const auto& e : std::filesystem::recursive_directory_iterator(local.path()))
        found.push_back(std::filesystem::relative(e.path(), local.path()).string());
    EXPECT_EQ(found, (std::vector<std::string>{"inside", "inside/ok.txt"}));
    // The transfer's own connection fetched only the one plain name.
    EXPECT_EQ(server.commands(1),
              with_login({"CWD /d", "PASV", "LIST", "SIZE /d/ok.txt", "PASV", "RETR /d/ok.txt", "QUIT"}));
}

}  // namespace
}  // namespace k5::ftp
