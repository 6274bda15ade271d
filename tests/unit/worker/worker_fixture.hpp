#pragma once
// Runs on many hosts at once against one real sshd listening on many ports, each port a saved server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "support/command_harness.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5::test {

class WorkerFixture : public ::testing::Test {
protected:
    // sshd listens on at most 16 sockets.
    static constexpr int kPortsPerSshd = 16;

    // A profile whose folder "fleet" holds `hosts` servers, each a port of one of the sshd started for them.
    void start(int hosts, const SshdOptions& base = {}) {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        h.ok("create_profile", {{"displayName", "Ops"}, {"password", "Passw0rdX"}, {"migrateLegacy", false}});
        h.ok("authenticate", {{"password", "Passw0rdX"}});
        fleet = h.ok("create_folder", {{"name", "fleet"}})["id"].get<std::string>();
        for (int left = hosts; left > 0; left -= kPortsPerSshd) {
            SshdOptions options = base;
            options.extra_ports = std::min(left, kPortsPerSshd) - 1;
            auto& server = *sshds.emplace_back(std::make_unique<SshdServer>(options));
            std::vector<std::uint16_t> all{server.port()};
            all.insert(all.end(), server.extra_ports().begin(), server.extra_ports().end());
            for (auto port : all) {
                trust_port(server, port);
                ids.push_back(add_server("web" + std::to_string(100 + ports_.size()), port));
                ports_.push_back(port);
            }
        }
        sshd = sshds.front().get();
    }

    // Trusts the server's host key on one of its ports.
    void trust_port(const SshdServer& server, std::uint16_t port) {
        std::string line = server.known_hosts_lines();
        line.replace(line.find(':') + 1, line.find(' ') - line.find(':') - 1, std::to_string(port));
        std::ofstream(h.data_dir() / "known_hosts", std::ios::app) << line;
    }

    std::string add_server(const std::string& name, std::uint16_t port, Json extra = Json::object(),
                           const std::string& folder = "") {
        Json input = sshd_server_input(*sshds.front(), name);
        input["port"] = port;
        input["folderId"] = folder.empty() ? fleet : folder;
        input.update(extra);
        return h.ok("create_server", {{"server", input}})["id"].get<std::string>();
    }

    // The request for a run of `text` on the folder.
    Json request(const std::string& text, Json extra = Json::object()) {
        Json r = {{"targets", {{"folderIds", {fleet}}}}, {"text", text}};
        r.update(extra);
        return r;
    }

    // Waits for the run to end; answers its status.
    Json finished(const std::string& run_id) {
        Json status;
        bool ended = eventually(
            [&] {
                status = h.ok("worker_run_status", {{"runId", run_id}});
                return !status["finishedAt"].is_null();
            },
            std::chrono::seconds(90));
        EXPECT_TRUE(ended) << status.dump();
        return status;
    }

    Json output(const std::string& run_id, std::size_t index) {
        return h.ok("worker_run_output", {{"runId", run_id}, {"index", index}});
    }

    // The host of a status by its server's name.
    static const Json& host(const Json& status, const std::string& name) {
        for (const auto& h : status["hosts"])
            if (h["name"] == name) return h;
        throw std::runtime_error("no host " + name);
    }

    // How many processes of the test user have `token` on their command line.
    static int processes_with(const std::string& token) {
        return run_program(
            {"/bin/sh", "-c", "exit $(pgrep -c -u " + std::string(SshdServer::kUser) + " -f " + token + ")"});
    }

    CommandHarness h;
    std::vector<std::unique_ptr<SshdServer>> sshds;
    SshdServer* sshd = nullptr;
    std::string fleet;
    std::vector<std::string> ids;
    std::vector<std::uint16_t> ports_;
};

}  // namespace k5::test
