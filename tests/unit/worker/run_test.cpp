// Runs of one command on many hosts against a real sshd on 20 ports: states, exit statuses, bounds,
// time-outs, cancel and scripts, seen through the commands the page calls.
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "unit/worker/worker_fixture.hpp"

namespace k5::test {
namespace {

class WorkerRunTest : public WorkerFixture {};

// Each host knows itself by the sshd port it came in on, and answers as its row below says.
std::string fleet_command(const std::vector<std::uint16_t>& ports) {
    return "p=${SSH_CONNECTION##* }; case $p in " + std::to_string(ports[1]) + ") exit 3;; " +
           std::to_string(ports[2]) + ") sleep 60;; " + std::to_string(ports[3]) +
           ") head -c 3000000 /dev/zero | tr '\\0' x; exit 0;; " + std::to_string(ports[4]) +
           ") echo \"bad $p\" >&2; exit 1;; " + std::to_string(ports[5]) +
           ") echo dying; kill -9 $$;; esac; echo \"ok $GREETING\"";
}

TEST_F(WorkerRunTest, MixedHostsEndAsEachOneDid) {
    start(20);
    if (IsSkipped() || HasFatalFailure()) return;
    add_server("closed-port", 1);  // nothing listens there
    add_server("ftp-box", 21, {{"protocol", "ftp"}});
    make_key_pair(h.temp().path() / "locked", KeyForm::OpenSshEd25519, "secret words");
    add_server("locked-key", sshd->port(), {{"authType", "keyFile"}, {"keyPath", (h.temp() / "locked").string()}});

    Json targets = h.ok("worker_resolve_targets", {{"targets", {{"folderIds", {fleet}}}}});
    ASSERT_EQ(targets.size(), 23u);
    std::map<std::string, std::string> why;
    for (const auto& t : targets)
        if (!t["unreachable"].is_null()) why[t["name"]] = t["unreachable"];
    ASSERT_EQ(why.size(), 2u) << targets.dump();
    EXPECT_EQ(why["ftp-box"], "spoken to over ftp only, not SSH");
    EXPECT_NE(why["locked-key"].find("Key passphrase required"), std::string::npos) << why["locked-key"];

    Json env = {{"GREETING", "it's $HOME `id`"}};
    Json started =
        h.ok("worker_run_start", {{"request", request(fleet_command(ports_), {{"env", env}, {"timeoutSeconds", 4}})}});
    Json status = finished(started["runId"]);
    const auto& summary = status["summary"];
    EXPECT_EQ(summary["total"], 23);
    EXPECT_EQ(summary["ok"], 16) << status.dump();
    EXPECT_EQ(summary["failed"], 3);
    EXPECT_EQ(summary["timedOut"], 1);
    EXPECT_EQ(summary["unreachable"], 3);

    struct Case {
        std::string name;
        std::string state;
        Json exit;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {"web100", "done", 0, "ok it's $HOME `id`\n", ""},
        {"web101", "failed", 3, "", ""},
        {"web102", "timedOut", nullptr, "", ""},
        {"web104", "failed", 1, "", "bad " + std::to_string(ports_[4]) + "\n"},
        {"web105", "failed", nullptr, "dying\n", ""},  // the signal told as such, not as the shell's 137
        {"web119", "done", 0, "ok it's $HOME `id`\n", ""},
        {"closed-port", "unreachable", nullptr, "", ""},
    };
    const std::string run = started["runId"];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json& hst = host(status, c.name);
        EXPECT_EQ(hst["state"], c.state) << hst.dump();
        EXPECT_EQ(hst["exitStatus"], c.exit);
        Json o = output(run, hst["index"]);
        EXPECT_EQ(o["stdout"], c.out);
        EXPECT_EQ(o["stderr"], c.err);  // the wrapper's own report never shows
    }
    EXPECT_EQ(host(status, "web105")["error"], "killed by signal 9 (KILL)");
    EXPECT_NE(host(status, "closed-port")["error"].get<std::string>().find("Failed to connect"), std::string::npos);

    const Json& flood = host(status, "web103");
    EXPECT_EQ(flood["state"], "done");
    EXPECT_EQ(flood["stdoutBytes"], 3000000);
    EXPECT_TRUE(flood["truncated"]);
    Json o = output(run, flood["index"]);
    EXPECT_EQ(o["boundBytes"], 1u << 20);
    EXPECT_EQ(o["stdout"], std::string(1u << 20, 'x') + "\n[output truncated]\n");

    // Again on those that did not end well: the three that failed, the slow one and the unreachable ones.
    Json again = h.ok("worker_run_again", {{"runId", run}});
    EXPECT_EQ(again["hosts"].size(), 7u);
    finished(again["runId"]);
}

TEST_F(WorkerRunTest, CancelLeavesNothingRunningOnTheHosts) {
    start(3);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string seconds = "3017." + std::to_string(::getpid());  // no other sleep of this length
    const std::string token = "sleep." + seconds;
    const std::string script = "#!/bin/sh\necho \"at $0\"\nsleep " + seconds + "\n";
    Json started = h.ok("worker_run_start", {{"request", request(script, {{"kind", "script"}})}});
    const std::string run = started["runId"];
    ASSERT_TRUE(eventually([&] { return processes_with(token) == 3; }));
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(eventually([&] { return output(run, i)["stdout"].get<std::string>().starts_with("at /"); }));
        std::string out = output(run, i)["stdout"];
        files.push_back(out.substr(3, out.find('\n') - 3));
        struct stat st {};
        ASSERT_EQ(::stat(files.back().c_str(), &st), 0) << files.back();
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        files.push_back(std::filesystem::path(files.back()).parent_path());
        ASSERT_EQ(::stat(files.back().c_str(), &st), 0) << files.back();
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    h.ok("worker_run_cancel", {{"runId", run}});
    Json status = finished(run);
    EXPECT_EQ(status["summary"]["cancelled"], 3) << status.dump();
    EXPECT_EQ(processes_with(token), 0) << status.dump();
    for (const auto& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST_F(WorkerRunTest, ScriptRunsFromAPrivateFileThatGoesAfterwards) {
    start(2);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string script = "#!/bin/sh\necho \"$0 $(stat -c %a \"$0\") $K5_WHO\"\nread line || echo no-input\n";
    Json started =
        h.ok("worker_run_start", {{"request", request(script, {{"kind", "script"}, {"env", {{"K5_WHO", "me"}}}})}});
    Json status = finished(started["runId"]);
    EXPECT_EQ(status["summary"]["ok"], 2) << status.dump();
    for (int i = 0; i < 2; ++i) {
        std::string out = output(started["runId"], i)["stdout"];
        auto space = out.find(' ');
        ASSERT_NE(space, std::string::npos) << out;
        EXPECT_EQ(out.substr(space), " 700 me\nno-input\n");
        EXPECT_TRUE(out.starts_with("/tmp/k5w.")) << out;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out.substr(0, space)).parent_path()));
    }
}

// A second account of the host, as a hostile neighbour: while it lives it reads the command lines of the
// test user's processes from /proc, and for every word it sees that could name a file (letters and digits,
// 9 or more) plants a link to its own FIFO where a temp file of that name would go; any path it sees in the
// shared folder it reads, or replaces by such a link.
class Neighbour {
public:
    static constexpr const char* kUser = "k5neighbour";

    explicit Neighbour(const std::filesystem::path& shared) : shared_(shared) {
        if (!::getpwnam(kUser)) run_program({"/usr/sbin/useradd", "-M", "-s", "/usr/sbin/nologin", kUser});
        const passwd* pw = ::getpwnam(kUser);
        if (!pw) throw std::runtime_error("cannot add the user " + std::string(kUser));
        ::chmod(dir_.path().c_str(), 0755);
        std::filesystem::create_directory(dir_ / "w");
        if (::chown((dir_ / "w").c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown failed");
        std::vector<std::string> args = {"/usr/bin/setpriv",
                                         "--reuid",
                                         kUser,
                                         "--regid",
                                         kUser,
                                         "--clear-groups",
                                         "/bin/sh",
                                         "-c",
                                         kWatcher,
                                         "sh",
                                         (dir_ / "w").string(),
                                         SshdServer::kUser,
                                         shared_.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the neighbour");
    }
    ~Neighbour() { stop(); }
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;

    void stop() {
        if (pid_ <= 0) return;
        std::ofstream(dir_ / "w" / "stop") << "";
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
    // What its FIFO received, what it read through the paths it saw, and the command lines it saw.
    std::string captured() const { return read_text(dir_ / "w" / "captured") + read_text(dir_ / "w" / "read"); }
    std::string seen() const { return read_text(dir_ / "w" / "seen"); }
    int passes() const {
        const std::string all = seen();
        return static_cast<int>(std::count(all.begin(), all.end(), '\x1f'));
    }

private:
    static std::string read_text(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // $1 its folder, $2 the watched user, $3 the shared temp folder. Holding the FIFO open for writing lets the
    // reader start at once and end when the neighbour does.
    static constexpr const char* kWatcher = R"sh(W=$1 U=$2 T=$3
set -f
mkfifo -m 666 "$W/fifo" || exit 1
exec 3<>"$W/fifo"
cat "$W/fifo" 3>&- >"$W/captured" &
while [ ! -e "$W/stop" ]; do
  pgrep -a -u "$U" >"$W/one"
  { cat "$W/one"; printf '\037\n'; } >>"$W/seen"
  for x in $(cat "$W/one"); do
    x=${x#\'} x=${x%\'}
    case $x in *[!A-Za-z0-9]* | ? | ?? | ??? | ???? | ????? | ?????? | ??????? | ????????) ;;
      *) ln -s "$W/fifo" "$T/k5w-$x" 2>/dev/null ;; esac
    case $x in "$T"/*) cat -- "$x" >>"$W/read" 2>/dev/null; ln -s "$W/fifo" "$x" 2>/dev/null ;; esac
  done
done
exec 3>&-
wait)sh";

    std::filesystem::path shared_;
    TempDir dir_;
    pid_t pid_ = 0;
};

TEST_F(WorkerRunTest, ScriptAndSecretsStayPrivateFromAnotherUserOfTheHost) {
    // A shared temp folder like /tmp (sticky, everyone writes), and a login slow enough (a profile that
    // sleeps) for the neighbour to read each command line before the wrapper goes on.
    TempDir shared;
    ::chmod(shared.path().c_str(), 01777);
    std::ofstream(shared / "slow-login") << "#!/bin/sh\nexec /bin/sh -c 'sleep 2; eval \"$1\"' slow "
                                            "\"$SSH_ORIGINAL_COMMAND\"\n";
    ::chmod((shared / "slow-login").c_str(), 0755);
    SshdOptions options;
    options.extra_config =
        "SetEnv TMPDIR=" + shared.path().string() + "\nForceCommand " + (shared / "slow-login").string() + "\n";
    start(4, options);
    if (IsSkipped()) return;
    Neighbour neighbour(shared.path());
    ASSERT_TRUE(eventually([&] { return neighbour.passes() >= 1; }));

    const std::string secret = "s3cret-" + std::to_string(::getpid());
    const std::string script = "#!/bin/sh\n# private-body-" + secret + "\necho \"$K5_TOKEN\" \"$0\"\n";
    Json started =
        h.ok("worker_run_start", {{"request", request(script, {{"kind", "script"}, {"env", {{"K5_TOKEN", secret}}}})}});
    Json status = finished(started["runId"]);
    neighbour.stop();
    EXPECT_EQ(status["summary"]["ok"], 4) << status.dump();
    for (int i = 0; i < 4; ++i) {
        std::string out = output(started["runId"], i)["stdout"];
        EXPECT_TRUE(out.starts_with(secret + " " + shared.path().string() + "/k5w.")) << out;
    }
    EXPECT_GT(neighbour.passes(), 2);
    EXPECT_EQ(neighbour.captured().find("private-body"), std::string::npos) << neighbour.captured();
    EXPECT_EQ(neighbour.seen().find(secret), std::string::npos) << "a secret showed in ps";
    EXPECT_NE(neighbour.seen().find("slow"), std::string::npos) << "the neighbour saw the logins";
}

// The test user may use sudo with its password while this lives: a drop-in of this process's own, checked
// by visudo first, removed at the end.
class SudoersDropIn {
public:
    SudoersDropIn() {
        if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/sudo")) return;
        std::filesystem::create_directories(dir_);
        const auto staged = path_.string() + ".new";  // sudo skips names with a dot
        std::ofstream(staged) << SshdServer::kUser << " ALL=(ALL) ALL\n";
        std::filesystem::permissions(staged, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        if (run_program({"/usr/sbin/visudo", "-cqf", staged}) == 0) std::filesystem::rename(staged, path_);
        std::filesystem::remove(staged);
    }
    ~SudoersDropIn() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    SudoersDropIn(const SudoersDropIn&) = delete;
    SudoersDropIn& operator=(const SudoersDropIn&) = delete;
    bool ready() const { return std::filesystem::exists(path_); }

private:
    std::filesystem::path dir_ = "/etc/sudoers.d";
    std::filesystem::path path_ = dir_ / ("k5-worker-test-" + std::to_string(::getpid()));
};

// Every byte of the profile's files (the database and its journal), for a search of what must never be stored.
std::string profile_bytes(const std::filesystem::path& data_dir) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

TEST_F(WorkerRunTest, SudoRunsWithItsPasswordAndAWrongOneFailsWithoutShowingIt) {
    SudoersDropIn sudoers;
    K5_REQUIRE_PEER(sudoers.ready() ? ""
                                    : "needs root, and sudo (apt-get install sudo), to let the test user use sudo");
    start(2);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string wrong = "Wr0ng-" + std::to_string(::getpid());
    struct Case {
        std::string password, state;
        Json exit;
        std::string out;
    };
    const std::vector<Case> cases = {
        {SshdServer::kPassword, "done", 0, "0 " + std::string(SshdServer::kUser) + "\n"},
        {wrong, "failed", 1, ""},
    };
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    std::string seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Json started = h.ok("worker_run_start",
                            {{"request", request("echo $(id -u) $SUDO_USER", {{"sudo", true}, {"timeoutSeconds", 30}})},
                             {"sudoPassword", c.password}});
        Json status = finished(started["runId"]);
        seen += status.dump();
        for (const auto& hst : status["hosts"]) {
            EXPECT_EQ(hst["state"], c.state) << hst.dump();
            EXPECT_EQ(hst["exitStatus"], c.exit);
            Json o = output(started["runId"], hst["index"]);
            EXPECT_EQ(o["stdout"], c.out);
            seen += o.dump();
        }
    }
    ASSERT_TRUE(eventually([&] { return h.ok("worker_history_list").size() == 2; }));
    for (const auto& entry : h.ok("worker_history_list"))
        seen += h.ok("worker_history_get", {{"id", entry["id"]}}).dump();
    seen += ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    seen += profile_bytes(h.data_dir());
    EXPECT_NE(seen.find("incorrect password"), std::string::npos) << "sudo told why";
    for (const std::string secret : {std::string(SshdServer::kPassword), wrong}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(seen.find(secret), std::string::npos);
    }
}

// A label takes every server that shows it: its own, else the nearest folder's above it, in any case.
TEST_F(WorkerRunTest, TargetsByLabelAreTheServersThatShowIt) {
    start(2);  // web100, web101 in "fleet"
    if (IsSkipped() || HasFatalFailure()) return;
    h.ok("set_folder_marks", {{"id", fleet}, {"label", "PROD"}});
    const std::string eu = h.ok("create_folder", {{"name", "eu"}, {"parentId", fleet}})["id"];
    add_server("eu1", sshd->port(), Json::object(), eu);
    Json own = sshd_server_input(*sshd, "db1");
    own["label"] = "prod";
    h.ok("create_server", {{"server", own}});
    h.ok("create_server", {{"server", sshd_server_input(*sshd, "qa1")}});
    Json qa = sshd_server_input(*sshd, "web101");
    qa["label"] = "QA";
    qa["folderId"] = fleet;
    h.ok("update_server", {{"id", ids[1]}, {"server", qa}});

    Json targets = h.ok("worker_resolve_targets", {{"targets", {{"labels", {"Prod"}}}}});
    std::vector<std::string> names;
    for (const auto& t : targets) names.push_back(t["name"].get<std::string>() + "=" + t["label"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"db1=prod", "eu1=PROD", "web100=PROD"}));
    EXPECT_NE(h.fails("worker_resolve_targets", {{"targets", {{"labels", {"none"}}}}}).find("or a label"),
              std::string::npos);
}

TEST_F(WorkerRunTest, RequestsThatCannotRunAreRefused) {
    start(1);
    if (IsSkipped() || HasFatalFailure()) return;
    struct Case {
        Json extra;
        std::string text, error;
    };
    const std::vector<Case> cases = {
        {Json::object(), "  \n", "The command is empty"},
        {{{"env", {{"1BAD", "x"}}}}, "true", "Invalid environment name: 1BAD"},
        {{{"concurrency", 0}}, "true", "Concurrency must be from 1 to 256"},
        {{{"sudo", true}}, "true", "The sudo password is needed for a run with sudo"},
        {{{"targets", {{"serverIds", Json::array()}}}},
         "true",
         "Choose at least one server, a folder with servers or a label"},
        {Json::object(), std::string(70000, 'x'), "A command may be at most 64 KiB: run a longer one as a script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_NE(h.fails("worker_run_start", {{"request", request(c.text, c.extra)}}).find(c.error),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace k5::test
