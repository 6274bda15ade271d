/*
 * Drives the local shell commands through a command harness and checks each shell's output events,
 * working folder, log file, terminal size, and what stopping and failed starts do; it also checks
 * Utf8Carry on its own. Before each test LocalShellTest sets SHELL to /bin/sh, and it restores the
 * old value afterwards. start() records each shell's pid, so TearDown can stop every registered
 * session and then wait for those pids to be reaped before the harness goes. Output checks poll
 * the harness sink through eventually(), which retries every 20 ms for up to kPatience. Typed
 * commands split their marker words with adjacent quotes, so the terminal's echo of the command
 * line never matches a marker; only the shell's printed result does.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "local/local_shell_session.hpp"
#include "local/utf8_carry.hpp"
#include "remote/session_log/session_log.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_count.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: only a broken shell ever waits this long.
constexpr auto kPatience = 30s;

// Ended means reaped (no such process) or at least dead (a zombie that init has yet to collect).
bool process_ended(pid_t pid) {
    // Signal 0 sends nothing and only tests whether the pid exists, so ESRCH means the process is
    // gone entirely.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    // A stat file that cannot be read means the process vanished between the two checks, which
    // also counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter comes after the command name's closing parenthesis and one space, and rfind
    // skips any ')' inside the name itself; for "123 (sleep) Z ..." the ')' is at 10 and 'Z' is at
    // 12.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// This is stricter than process_ended: a zombie still answers kill(pid, 0), so this is true only
// once the parent has collected it.
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

template <class Pred>
bool eventually(Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The predicate is checked before the first sleep, so a condition that already holds returns
    // at once; false comes back only after the deadline has passed.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Descriptors of this process that point at a terminal's slave end.
std::set<std::string> open_slave_ends() {
    std::set<std::string> out;
    // Comparing snapshots taken before and after a start shows whether the core kept a slave
    // descriptor open; links that cannot be read are skipped.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = fs::read_symlink(e.path(), ec).string();
        // Each entry is "fd->target", so two descriptors on the same terminal count separately.
        if (!ec && target.starts_with("/dev/pts/")) out.insert(e.path().filename().string() + "->" + target);
    }
    return out;
}

class LocalShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SHELL is saved so TearDown can restore it, or unset it if it was absent.
        saved_shell_ = std::getenv("SHELL") ? std::optional<std::string>(std::getenv("SHELL")) : std::nullopt;
        ::setenv("SHELL", "/bin/sh", 1);
    }

    // Every shell is stopped and reaped before the harness (and the event sink its readers use) goes.
    void TearDown() override {
        // Ids are copied under the lock and stopped after it is released, so the dispatcher is
        // never called while this test holds the registry lock.
        std::vector<std::string> ids;
        {
            std::lock_guard lock(h.state->local_shells->lock);
            for (const auto& [id, s] : h.state->local_shells->sessions) ids.push_back(id);
        }
        for (const auto& id : ids) h.ok("local_shell_stop", {{"sessionId", id}});
        // Only pids recorded in pids_ are awaited, and each one gets its own full kPatience.
        for (pid_t pid : pids_) EXPECT_TRUE(eventually([&] { return reaped(pid); })) << "shell " << pid;
        if (saved_shell_)
            ::setenv("SHELL", saved_shell_->c_str(), 1);
        else
            ::unsetenv("SHELL");
    }

    std::string start() {
        std::string id = h.ok("local_shell_start");
        // The pid is taken right after the start, so TearDown can wait for it even when a test has
        // already stopped the shell.
        pids_.push_back(pid_of(id));
        return id;
    }

    pid_t pid_of(const std::string& id) {
        std::lock_guard lock(h.state->local_shells->lock);
        // at() throws for an unknown id, so pid_of works only on registered sessions.
        return h.state->local_shells->sessions.at(id)->pid();
    }

    void type(const std::string& id, const std::string& text) {
        h.ok("local_shell_input", {{"sessionId", id}, {"data", text}});
    }

    std::vector<std::string> events_of(const std::string& id) {
        std::vector<std::string> out;
        // Events are named per session, so filtering by name keeps shells apart; output_of joins
        // the chunks in arrival order.
        for (const auto& [name, payload] : h.sink.events())
            if (name == "local-shell-output-" + id) out.push_back(payload.get<std::string>());
        return out;
    }

    std::string output_of(const std::string& id) {
        std::string all;
        for (const auto& e : events_of(id)) all += e;
        return all;
    }

    // Waits for `needle` in the shell's output; the commands typed avoid echoing it literally.
    ::testing::AssertionResult shows(const std::string& id, const std::string& needle) {
        // Each poll rebuilds the whole output, so a needle split across two events is still found.
        if (eventually([&] { return output_of(id).find(needle) != std::string::npos; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << needle << "\" in: " << output_of(id);
    }

    test::CommandHarness h;
    std::vector<pid_t> pids_;
    std::optional<std::string> saved_shell_;
};

TEST_F(LocalShellTest, TwoShellsRunCommandsAndAnswerInTheirOwnEvents) {
    auto before = open_slave_ends();
    std::string a = start();
    std::string b = start();
    EXPECT_NE(a, b);
    // 36 characters is the hyphenated textual UUID, 8-4-4-4-12.
    EXPECT_EQ(a.size(), 36u);
    // The core keeps no descriptor of either slave end.
    EXPECT_EQ(open_slave_ends(), before);

    // The echoed command line shows "one-""$TERM" with its quotes, so "one-xterm-256color" can
    // appear only in the shell's answer.
    type(a, "echo \"one-\"\"$TERM\"\n");
    type(b, "echo \"two-\"\"$$\"\n");
    EXPECT_TRUE(shows(a, "one-xterm-256color"));
    // $$ is the shell's own pid, so the output must name the pid the registry reports for b.
    EXPECT_TRUE(shows(b, "two-" + std::to_string(pid_of(b))));
    EXPECT_EQ(output_of(a).find("two-"), std::string::npos);
    // Empty input is accepted and answered with null.
    EXPECT_TRUE(h.ok("local_shell_input", {{"sessionId", a}, {"data", ""}}).is_null());
}

TEST_F(LocalShellTest, StartsInAFolderAndTellsWhereItIs) {
    test::TempDir dir;
    // canonical resolves symlinks in the temp path, because the shell reports its real working
    // directory.
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    std::string id = h.ok("local_shell_start", {{"directory", folder}});
    pids_.push_back(pid_of(id));
    EXPECT_EQ(h.ok("local_shell_directory", {{"sessionId", id}}), folder);
    std::filesystem::create_directory(folder + "/sub");
    type(id, "cd sub && echo \"moved\"\"-in\"\n");
    ASSERT_TRUE(shows(id, "moved-in"));
    // The directory command follows the shell's current folder after cd, not only the folder it
    // started in.
    EXPECT_EQ(h.ok("local_shell_directory", {{"sessionId", id}}), folder + "/sub");

    // A start folder that is not a folder leaves the shell at home.
    std::string home = h.ok("local_shell_start", {{"directory", folder + "/missing"}});
    pids_.push_back(pid_of(home));
    // Only the absence of the missing folder is checked; the home path itself is not compared.
    EXPECT_NE(h.ok("local_shell_directory", {{"sessionId", home}}), folder + "/missing");
    EXPECT_EQ(h.fails("local_shell_directory", {{"sessionId", "x"}}), "Session not found");
}

// A logged shell's output goes to its file as well, whether the page shows it or not; one started without a
// log has none.
TEST_F(LocalShellTest, ALoggedShellWritesWhatItPrintsToItsLog) {
    test::TempDir dir;
    SessionLogSetting setting;
    setting.enabled = true;
    setting.folder = (dir.path() / "logs").string();
    setting.name_template = "{server}-{user}.log";
    // With the name template "{server}-{user}.log" and these details, the file is local-me.log, as
    // the path on the next lines expects.
    auto log = open_session_log(setting, {"local", "host", "me", 0});
    // The registry is called directly so that a log can be attached to the shell at start.
    std::string id = h.state->local_shells->start(h.sink, std::nullopt, log);
    pids_.push_back(pid_of(id));
    // $((40+2)) is computed by the shell, so "42" appears only in output and never in the echoed
    // line.
    type(id, "echo \"logged-\"\"$((40+2))\"\n");
    ASSERT_TRUE(shows(id, "logged-42"));
    const auto path = dir.path() / "logs" / "local-me.log";
    EXPECT_EQ(h.ok("local_shell_log_path", {{"sessionId", id}}), path.string());
    // The file is polled because the log write can land after the output event.
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {}).find("logged-42") != std::string::npos;
    }));
    // A shell started through the command carries no log, so its log path is null.
    EXPECT_TRUE(h.ok("local_shell_log_path", {{"sessionId", start()}}).is_null());
    EXPECT_FALSE(open_session_log(std::nullopt, {}));
}

TEST_F(LocalShellTest, ResizeReachesTheTerminal) {
    std::string id = start();
    // stty size prints rows then columns; a new shell starts at 30 rows and 120 columns.
    type(id, "stty size; echo \"size-\"\"done\"\n");
    EXPECT_TRUE(shows(id, "30 120"));
    EXPECT_TRUE(shows(id, "size-done"));
    // cols 100 and rows 40 should read back as "40 100".
    EXPECT_TRUE(h.ok("local_shell_resize", {{"sessionId", id}, {"cols", 100}, {"rows", 40}}).is_null());
    type(id, "stty size\n");
    EXPECT_TRUE(shows(id, "40 100"));
    // Both ends of the u16 range are accepted: 0 columns and 65535 rows give "65535 0".
    EXPECT_TRUE(h.ok("local_shell_resize", {{"sessionId", id}, {"cols", 0}, {"rows", 65535}}).is_null());
    type(id, "stty size\n");
    EXPECT_TRUE(shows(id, "65535 0"));
}

TEST_F(LocalShellTest, ArgumentErrorsAndUnknownSessions) {
    struct Case {
        Json args;
        std::string error;
    };
    const std::string lead = "invalid args `cols` for command `local_shell_resize`: ";
    const std::vector<Case> cases = {
        {{{"sessionId", "x"}, {"cols", 70000}, {"rows", 1}}, lead + "invalid value: integer `70000`, expected u16"},
        {{{"sessionId", "x"}, {"cols", -1}, {"rows", 1}}, lead + "invalid value: integer `-1`, expected u16"},
        {{{"sessionId", "x"}, {"cols", 1.5}, {"rows", 1}}, lead + "invalid type: floating point `1.5`, expected u16"},
        {{{"sessionId", "x"}, {"cols", 1}, {"rows", 1}}, "Session not found"},
    };
    // Arguments are checked before the session is looked up: with session "x", the three bad
    // values fail on type, and only the well-formed case reaches "Session not found".
    for (const auto& c : cases) EXPECT_EQ(h.fails("local_shell_resize", c.args), c.error) << c.args.dump();
    EXPECT_EQ(h.fails("local_shell_input", {{"sessionId", "x"}, {"data", "ls\n"}}), "Session not found");
    // Stopping an unknown id is not an error.
    EXPECT_TRUE(h.ok("local_shell_stop", {{"sessionId", "x"}}).is_null());
}

TEST_F(LocalShellTest, CharacterSplitAcrossReadsArrivesWhole) {
    std::string id = start();
    // The euro sign's first byte, a pause long enough for the reader to take it alone, then the rest.
    type(id, "printf '<\\342'; sleep 0.3; printf '\\202\\254>\\n'\n");
    EXPECT_TRUE(shows(id, "<\xE2\x82\xAC>"));
    // The character must not have been replaced with fffd when it was cut.
    EXPECT_EQ(output_of(id).find("\xEF\xBF\xBD"), std::string::npos) << output_of(id);
}

TEST(Utf8Carry, HoldsBackACutCharacter) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::vector<std::string> texts;  // one per read, then what finish() gives
    };
    const std::string euro = "\xE2\x82\xAC", fffd = "\xEF\xBF\xBD";
    // For ill-formed bytes, each byte becomes its own fffd at once instead of being held back: two
    // bytes give two, three give three.
    const std::vector<Case> cases = {
        {"cut after the first byte",
         {"a\xE2",
          "\x82\xAC"
          "b"},
         {"a", euro + "b", ""}},
        {"cut after the second byte", {"\xE2\x82", "\xAC"}, {"", euro, ""}},
        {"four bytes over three reads", {"\xF0\x9F", "\x98", "\x80"}, {"", "", "\xF0\x9F\x98\x80", ""}},
        {"cut off at the end of the stream", {"x\xE2\x82"}, {"x", fffd}},
        {"ill-formed bytes are replaced at once", {"\xC0\xAF", "\xED\xA0\x80"}, {fffd + fffd, fffd + fffd + fffd, ""}},
        {"a cut sequence that turns out broken", {"\xE2", "A"}, {"", fffd + "A", ""}},
    };
    for (const auto& c : cases) {
        Utf8Carry carry;
        std::vector<std::string> got;
        // feed returns only complete text and keeps a cut tail for the next call; finish turns a
        // leftover tail into fffd and otherwise gives empty text.
        for (const auto& r : c.reads) got.push_back(carry.feed(r));
        got.push_back(carry.finish());
        EXPECT_EQ(got, c.texts) << c.what;
    }
}

TEST_F(LocalShellTest, AShellThatDoesNotReadBlocksOnlyItself) {
    std::string stuck = start();
    std::string other = start();
    // Takes the first ten bytes it is sent, so the big write below is known to have begun, then stops reading.
    type(stuck, "stty raw -echo; head -c 10 >/dev/null; echo \"got-\"\"ten\"; sleep 1000\n");

    // Far more than the terminal buffers: this write cannot finish while nothing reads.
    auto big = std::make_shared<std::promise<test::Answer>>();
    std::future<test::Answer> answer = big->get_future();
    h.dispatcher().invoke("local_shell_input", Json{{"sessionId", stuck}, {"data", std::string(1 << 20, 'x')}},
                          [big](bool ok, Json v) {
                              big->set_value({ok, std::move(v)});
                          });
    // Once "got-ten" shows, head has read from the flood, so the big write has started and is now
    // blocked.
    ASSERT_TRUE(shows(stuck, "got-ten"));

    type(other, "echo \"still-\"\"free\"\n");
    EXPECT_TRUE(shows(other, "still-free"));
    EXPECT_TRUE(h.ok("local_shell_resize", {{"sessionId", other}, {"cols", 90}, {"rows", 20}}).is_null());
    // The big write is still unanswered while the other shell was served in full.
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);

    // Stopping the stuck shell ends it, which ends the waiting write with an error.
    pid_t pid = pid_of(stuck);
    h.ok("local_shell_stop", {{"sessionId", stuck}});
    // Stopping the shell must release the blocked write within kPatience, with an error and not a
    // success.
    ASSERT_EQ(answer.wait_for(kPatience), std::future_status::ready);
    test::Answer a = answer.get();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), "Failed to write to shell: Input/output error (os error 5)");
    EXPECT_TRUE(eventually([&] { return reaped(pid); }));
}

TEST_F(LocalShellTest, StopEndsTheShellAndWhatRunsInIt) {
    std::string id = start();
    pid_t shell = pid_of(id);
    // A foreground program that never reads its input, so the end of file alone would not end it.
    type(id, "sh -c 'echo \"PI\"\"D=$$\"; exec sleep 1000'\n");
    ASSERT_TRUE(shows(id, "PID="));
    std::smatch m;
    std::string out = output_of(id);
    // The command typed "PI""D=", so only the program's own output matches this pattern.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("PID=([0-9]+)")));
    pid_t program = std::stoi(m[1]);

    EXPECT_TRUE(h.ok("local_shell_stop", {{"sessionId", id}}).is_null());
    EXPECT_TRUE(eventually([&] { return reaped(shell); }));
    // process_ended is used because the program's parent is gone, so it may linger as a zombie
    // until init collects it.
    EXPECT_TRUE(eventually([&] { return process_ended(program); }));

    // A second stop of the same id still answers null.
    EXPECT_TRUE(h.ok("local_shell_stop", {{"sessionId", id}}).is_null());
    EXPECT_EQ(h.fails("local_shell_input", {{"sessionId", id}, {"data", "x"}}), "Session not found");
    EXPECT_EQ(h.fails("local_shell_resize", {{"sessionId", id}, {"cols", 1}, {"rows", 1}}), "Session not found");
}

TEST_F(LocalShellTest, AStoppedShellLeavesNoThreadBehind) {
    std::size_t before = test::thread_count();
    std::string id = start();
    pid_t shell = pid_of(id);
    // Each running shell adds exactly one thread to this process.
    EXPECT_EQ(test::thread_count(), before + 1);
    h.ok("local_shell_stop", {{"sessionId", id}});
    // The shell must be reaped and the thread count back to where it was.
    EXPECT_TRUE(eventually([&] { return reaped(shell) && test::thread_count() == before; }));
}

TEST_F(LocalShellTest, AShellThatExitsStaysRegisteredUntilStopped) {
    std::string id = start();
    pid_t shell = pid_of(id);
    type(id, "exit\n");
    EXPECT_TRUE(eventually([&] { return reaped(shell); }));
    // Events are counted after the exit, so stopping can be shown to emit nothing more.
    std::size_t events = events_of(id).size();
    {
        std::lock_guard lock(h.state->local_shells->lock);
        // A shell that exited on its own keeps its registry entry until it is stopped.
        EXPECT_EQ(h.state->local_shells->sessions.count(id), 1u);
    }
    EXPECT_TRUE(h.ok("local_shell_stop", {{"sessionId", id}}).is_null());
    EXPECT_EQ(events_of(id).size(), events);
}

TEST_F(LocalShellTest, ShellChoiceEnvironmentAndWorkingDirectory) {
    test::TempDir home;
    const char* saved_home = std::getenv("HOME");
    std::string saved = saved_home ? saved_home : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("SHELL");
    std::string id = start();
    ::setenv("HOME", saved.c_str(), 1);

    const passwd* pw = ::getpwuid(::getuid());
    // The expected $SHELL is the login shell from the password database when it is executable, and
    // /bin/sh otherwise.
    std::string login = pw && ::access(pw->pw_shell, X_OK) == 0 ? pw->pw_shell : "/bin/sh";
    type(id, "echo \"<\"\"$0|$SHELL|$TERM|$(pwd)>\"\n");
    // With SHELL unset, $0 shows /bin/bash running, $SHELL carries the login shell, and the
    // working folder is the temporary HOME.
    EXPECT_TRUE(shows(id, "</bin/bash|" + login + "|xterm-256color|" + home.path().string() + ">"));
}

TEST_F(LocalShellTest, ShellProgramIsFoundOrTheStartFails) {
    ::setenv("SHELL", "/nonexistent/shell", 1);
    // An absolute path that does not exist fails with the ENOENT text.
    EXPECT_EQ(h.fails("local_shell_start"), "Failed to spawn shell: No such file or directory (os error 2)");
    ::setenv("SHELL", "no-such-shell-anywhere", 1);
    // A bare name not found along PATH fails with the same text.
    EXPECT_EQ(h.fails("local_shell_start"), "Failed to spawn shell: No such file or directory (os error 2)");
    {
        std::lock_guard lock(h.state->local_shells->lock);
        // Failed starts leave no session registered.
        EXPECT_TRUE(h.state->local_shells->sessions.empty());
    }
    ::setenv("SHELL", "sh", 1);  // found along PATH
    std::string id = start();
    type(id, "echo \"found-\"\"$0\"\n");
    EXPECT_TRUE(shows(id, "found-sh"));
}

}  // namespace
}  // namespace k5
