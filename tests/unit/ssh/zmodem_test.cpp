// ZMODEM in an SSH terminal against a real sshd: a remote `sz` and `rz` move files byte-exact through the
// local lrzsz, and a cancel leaves no file and a terminal that answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "remote/ssh/ssh_manager.hpp"
#include "support/files.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using test::SshdServer;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string random_bytes(std::size_t size) {
    std::mt19937_64 random(size);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), 0644);
}

class ZmodemTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::zmodem_unavailable_reason());
        server = std::make_unique<SshdServer>();
        server->trust_in(tmp / "known_hosts");
        SshSettings settings;
        settings.known_hosts_file = tmp / "known_hosts";
        manager = std::make_unique<SSHManager>(nullptr, settings);
        // The remote user's folder, and ours for what arrives.
        fs::create_directories(remote);
        fs::create_directories(local);
        ::chmod(tmp.path().c_str(), 0755);
        ::chmod(remote.c_str(), 0777);
        open_terminal(test::sshd_password_login(*server));
    }

    // A terminal on `l`, in the remote folder.
    void open_terminal(const SshLogin& l) {
        id = manager->connect_login(l, sink);
        type("cd " + remote.string() + " && echo in-$((2+3))\n");
        ASSERT_TRUE(test::output_contains(sink, id, "in-5"));
    }
    void TearDown() override {
        manager.reset();
        server.reset();
    }

    void type(const std::string& text) { manager->send_input(id, bytes(text)); }

    // Answers the transfer's question ("save" or "choose") with `path`, on the emitting thread.
    void answer_questions_with(const fs::path& path) {
        sink.on_emit = [this, path](const std::string& name, const Json& payload) {
            if (name == "ssh-zmodem-" + id && (payload["state"] == "save" || payload["state"] == "choose"))
                manager->answer_zmodem(id, path);
        };
    }

    // The transfer's events so far.
    std::vector<Json> zmodem_events() {
        std::vector<Json> out;
        for (const auto& [name, payload] : sink.events())
            if (name == "ssh-zmodem-" + id) out.push_back(payload);
        return out;
    }
    // Waits for the last event of the transfer whose events start at `from`; answers it. The guard is only
    // against a hang: 50 MiB on a loaded machine takes its time.
    Json transfer_end(std::size_t from = 0) {
        Json end;
        EXPECT_TRUE(test::eventually(
            [&] {
                auto events = zmodem_events();
                for (std::size_t i = from; i < events.size(); ++i) {
                    const auto& state = events[i]["state"];
                    if (state == "done" || state == "cancelled" || state == "failed") end = events[i];
                }
                return !end.is_null();
            },
            std::chrono::minutes(5)));
        return end;
    }
    bool saw_progress_to(std::uint64_t total) {
        for (const auto& e : zmodem_events())
            if (e["state"] == "progress" && e["done"] == total && e["total"] == total) return true;
        return false;
    }
    // The terminal is the shell's again: it runs a command and shows its answer.
    void expect_terminal_answers() {
        type("echo after-$((40+2))\n");
        EXPECT_TRUE(test::output_contains(sink, id, "after-42"));
    }

    test::TempDir tmp;
    fs::path remote = tmp / "remote", local = tmp / "local";
    test::RecordingSink sink;
    std::unique_ptr<SshdServer> server;
    std::unique_ptr<SSHManager> manager;
    std::string id;
};

TEST_F(ZmodemTest, ARemoteSzArrivesByteExactWhereTheSaveQuestionSaid) {
    const std::string content = random_bytes(50 * 1024 * 1024);
    write_file(remote / "big.bin", content);
    const fs::path target = local / "saved.bin";
    answer_questions_with(target);
    type("sz --binary big.bin\n");
    Json end = transfer_end();
    EXPECT_EQ(zmodem_events().at(1), Json({{"state", "save"}, {"name", "big.bin"}, {"direction", "download"}}));
    ASSERT_EQ(end["state"], "done") << end.dump();
    EXPECT_EQ(end["direction"], "download");
    EXPECT_EQ(end["paths"], Json::array({target.string()}));
    EXPECT_TRUE(test::read_file(target) == content);
    EXPECT_EQ(fs::directory_iterator(local)->path(), target);  // nothing half-written beside it
    EXPECT_TRUE(saw_progress_to(content.size()));
    expect_terminal_answers();
    // The protocol's bytes never reached the terminal.
    EXPECT_EQ(test::session_output(sink, id).find("**\x18"
                                                  "B0"),
              std::string::npos);
}

TEST_F(ZmodemTest, ARemoteRzReceivesTheChosenFileByteExact) {
    const std::string content = random_bytes(50 * 1024 * 1024 + 17);
    write_file(local / "up.bin", content);
    answer_questions_with(local / "up.bin");
    type("rz --binary\n");
    Json end = transfer_end();
    ASSERT_EQ(end["state"], "done") << end.dump();
    EXPECT_EQ(end["direction"], "upload");
    EXPECT_TRUE(test::eventually([&] { return fs::exists(remote / "up.bin"); }));
    expect_terminal_answers();
    EXPECT_TRUE(test::read_file(remote / "up.bin") == content);
}

// Through a jump host the terminal's channel is the same object: the transfer runs on it the same way.
TEST_F(ZmodemTest, ARemoteSzThroughAJumpHost) {
    SshLogin through = test::sshd_password_login(*server);
    through.jump = std::make_shared<SshLogin>(test::sshd_password_login(*server));
    open_terminal(through);
    const std::string content = random_bytes(1024 * 1024 + 3);
    write_file(remote / "hop.bin", content);
    answer_questions_with(local / "hop.bin");
    type("sz --binary hop.bin\n");
    Json end = transfer_end();
    ASSERT_EQ(end["state"], "done") << end.dump();
    EXPECT_TRUE(test::read_file(local / "hop.bin") == content);
    expect_terminal_answers();
}

// A cancel from the page mid-transfer, or a save question declined: no file anywhere, and the shell is back.
TEST_F(ZmodemTest, ACancelLeavesNoFileAndTheTerminalAnswers) {
    struct Case {
        const char* name;
        bool decline;  // else answer, then cancel once bytes flow
    };
    const Case cases[] = {{"cancel mid-transfer", false}, {"save declined", true}};
    write_file(remote / "big.bin", random_bytes(50 * 1024 * 1024));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto from = zmodem_events().size();
        const fs::path target = local / "never.bin";
        bool cancelled = false;
        sink.on_emit = [&](const std::string& name, const Json& payload) {
            if (name != "ssh-zmodem-" + id) return;
            if (payload["state"] == "save")
                manager->answer_zmodem(id, c.decline ? std::nullopt : std::optional(target));
            if (payload["state"] == "progress" && payload["done"].get<std::uint64_t>() > 0 && !c.decline &&
                !std::exchange(cancelled, true))
                manager->cancel_zmodem(id);
        };
        type("sz --binary big.bin\n");
        Json end = transfer_end(from);
        EXPECT_EQ(end["state"], "cancelled") << end.dump();
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::is_empty(local));
        sink.on_emit = nullptr;
        expect_terminal_answers();
    }
}

}  // namespace
}  // namespace k5
