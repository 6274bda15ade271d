#pragma once
// Remote insights against a real sshd: an ordinary one for the real host, and a fake host whose every
// command runs one script (sshd's ForceCommand). The script answers the exact command lines a test gave
// it and logs every line it received, so a mistyped command line shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/profile_services.hpp"
#include "profile/active_profile.hpp"
#include "remote/insights/insights_collector.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5::test {

// What the fake host does for one command line: write each part to standard output or standard error (in
// that order, a moment apart), sleep, then exit with `exit`.
struct Reply {
    std::vector<std::pair<bool, std::string>> parts;  // (is standard error, bytes)
    int exit = 0;
    double sleep = 0;
};
inline Reply out(std::string bytes, int exit = 0) { return {{{false, std::move(bytes)}}, exit}; }

inline const char* const kFakeHostScript = R"py(import json, os, sys, time
here = sys.argv[1]
line = os.environ.get("SSH_ORIGINAL_COMMAND")
if line is None:  # the terminal of the session: stay until the client leaves
    sys.stdin.buffer.read()
    sys.exit(0)
with open(os.path.join(here, "ran.log"), "a") as log:
    log.write(json.dumps(line) + "\n")
with open(os.path.join(here, "answers.json")) as f:
    reply = json.load(f).get(line)
if reply is None:
    sys.exit(127)
for to_stderr, hex_bytes in reply["parts"]:
    stream = sys.stderr.buffer if to_stderr else sys.stdout.buffer
    stream.write(bytes.fromhex(hex_bytes))
    stream.flush()
    if len(reply["parts"]) > 1:
        time.sleep(0.1)
time.sleep(reply["sleep"])
sys.exit(reply["exit"])
)py";

inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// A profile with one saved server and an open session on it; `fake` makes the server the fake host.
class InsightsFixture : public ::testing::Test {
protected:
    void start(bool fake) {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        SshdOptions options;
        if (fake) {
            ::chmod(host_dir.path().c_str(), 0711);  // the test user runs the script and reads its answers
            write_file(host_dir / "fake_host.py", kFakeHostScript);
            write_file(host_dir / "ran.log", "");
            ::chmod((host_dir / "ran.log").c_str(), 0666);
            answer({});
            options.extra_config = "ForceCommand /usr/bin/python3 " + (host_dir / "fake_host.py").string() + " " +
                                   host_dir.path().string();
        }
        server = std::make_unique<SshdServer>(options);
        server->trust_in(h.data_dir() / "known_hosts");
        h.ok("create_profile", {{"displayName", "Ops"}, {"password", "Passw0rdX"}, {"migrateLegacy", false}});
        h.ok("authenticate", {{"password", "Passw0rdX"}});
        server_id =
            h.ok("create_server", {{"server", test::sshd_server_input(*server, "host")}})["id"].get<std::string>();
        session = connect();
    }

    std::string connect() { return h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>(); }

    // The fake host's answers from now on; any other line exits 127 with no output.
    void answer(const std::map<std::string, Reply>& replies) {
        Json doc = Json::object();
        for (const auto& [line, r] : replies) {
            Json parts = Json::array();
            for (const auto& [to_stderr, bytes] : r.parts) parts.push_back({to_stderr, hex(bytes)});
            doc[line] = {{"parts", parts}, {"exit", r.exit}, {"sleep", r.sleep}};
        }
        write_file(host_dir / "answers.json", doc.dump());
        ::chmod((host_dir / "answers.json").c_str(), 0644);
    }

    // The command lines the fake host received since the last call, in order.
    std::vector<std::string> ran() {
        std::vector<std::string> lines;
        std::string log = read_file(host_dir / "ran.log");
        for (std::size_t at = 0; at < log.size();) {
            std::size_t lf = log.find('\n', at);
            lines.push_back(Json::parse(log.substr(at, lf - at)).get<std::string>());
            at = lf + 1;
        }
        write_file(host_dir / "ran.log", "");
        return lines;
    }

    Json call(const std::string& command, Json args = Json::object()) {
        args["sessionId"] = session;
        return h.ok(command, std::move(args));
    }
    std::string fails(const std::string& command, Json args = Json::object()) {
        args["sessionId"] = session;
        return h.fails(command, std::move(args));
    }
    std::shared_ptr<InsightsCollector> collector() {
        return services_of(*h.state->active_profile->get()).insights_collector;
    }

    TempDir host_dir;
    std::unique_ptr<SshdServer> server;  // outlives the harness's sessions
    CommandHarness h;
    std::string server_id;
    std::string session;
};

}  // namespace k5::test
