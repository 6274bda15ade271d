// The insights commands against this machine through a real sshd: real answers, checked for their shape
// and against what the machine says locally.
#include <sys/stat.h>
#include <unistd.h>

#include "core/unsigned_decimal.hpp"
#include "core/whitespace.hpp"
#include "remote/insights/insights_parsing.hpp"
#include "unit/insights/insights_fixture.hpp"

namespace k5 {
namespace {

class RealHostTest : public test::InsightsFixture {
protected:
    void SetUp() override { start(false); }
};

TEST_F(RealHostTest, SixCommandsAnswerForThisMachine) {
    auto local_os = os_from_os_release(test::read_file("/etc/os-release"));
    ASSERT_TRUE(local_os);
    EXPECT_EQ(call("insights_check_os_support"), to_json(*local_os));  // {"type":"Debian"} here

    Json info = call("insights_get_system_info");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(info["hostname"], host);
    EXPECT_EQ(info["logged_in_user"], test::SshdServer::kUser);
    EXPECT_EQ(info["kernel_name"], "Linux");
    EXPECT_GT(info["cpu_count"].get<unsigned>(), 0u);
    EXPECT_TRUE(info["total_memory"].get<std::string>().ends_with(" GB"));
    EXPECT_NE(info["total_memory"], "0.00 GB");
    Json loopback = {{"name", "lo"}, {"ip_address", "127.0.0.1"}, {"cidr", "127.0.0.1/8"}};
    EXPECT_NE(std::find(info["network_interfaces"].begin(), info["network_interfaces"].end(), loopback),
              info["network_interfaces"].end())
        << info.dump();

    Json metrics = call("insights_get_current_metrics");
    EXPECT_GT(metrics["memory_total"].get<std::uint64_t>(), 0u);
    EXPECT_GT(metrics["memory_percent"].get<double>(), 0.0);
    EXPECT_LE(metrics["memory_percent"].get<double>(), 100.0);
    EXPECT_GE(metrics["cpu_percent"].get<double>(), 0.0);
    EXPECT_TRUE(metrics["network_in_rate"].is_number_unsigned());
    EXPECT_TRUE(metrics["network_out_rate"].is_number_unsigned());

    struct stat systemd {};
    if (::stat("/run/systemd/system", &systemd) == 0)
        EXPECT_TRUE(call("insights_list_services").is_array());
    else
        EXPECT_EQ(fails("insights_list_services"), std::string("Not found: ") + kNoServiceManager);

    // The sshd's own listening socket is among the connections.
    std::string listening = "127.0.0.1:" + std::to_string(server->port());
    bool found = false;
    for (const auto& c : call("insights_list_network_connections"))
        found = found || (c["protocol"] == "tcp" && c["local_address"] == listening && c["state"] == "LISTEN");
    EXPECT_TRUE(found);

    // The test user may not use sudo: the host's refusal is an error, not a success.
    std::string refused =
        fails("insights_execute_service_action", {{"action", "restart"}, {"serviceName", "cron.service"}});
    EXPECT_EQ(refused.rfind("SSH error: Service action failed (exit status ", 0), 0u) << refused;
}

// The status strip's sample of this machine: its own memory, an uptime between two local readings, and
// counters that do not go back.
TEST_F(RealHostTest, StatusSampleOfThisMachine) {
    auto local_uptime = [] {
        return *parse_decimal_double(split_unicode_whitespace(test::read_file("/proc/uptime"))[0]);
    };
    double before = local_uptime();
    Json first = call("insights_get_status_sample");
    Json second = call("insights_get_status_sample");
    double after = local_uptime();

    EXPECT_GE(first["uptime_seconds"].get<double>(), before);
    EXPECT_LE(second["uptime_seconds"].get<double>(), after);
    std::string meminfo = test::read_file("/proc/meminfo");
    std::uint64_t mem_total_kib = 0;
    for (auto line : text_lines(meminfo))
        if (line.starts_with("MemTotal:")) mem_total_kib = *parse_unsigned_decimal(split_unicode_whitespace(line)[1]);
    EXPECT_EQ(first["memory_total"].get<std::uint64_t>(), mem_total_kib * 1024);
    for (const char* percent : {"memory_percent", "disk_percent"}) {
        EXPECT_GT(first[percent].get<double>(), 0.0) << percent;
        EXPECT_LE(first[percent].get<double>(), 100.0) << percent;
    }
    EXPECT_GT(first["disk_total"].get<std::uint64_t>(), 0u);
    EXPECT_GE(first["load_1"].get<double>(), 0.0);
    EXPECT_LE(first["cpu_busy_ticks"].get<std::uint64_t>(), first["cpu_total_ticks"].get<std::uint64_t>());
    for (const char* counter : {"cpu_busy_ticks", "cpu_total_ticks", "network_received", "network_sent"})
        EXPECT_LE(first[counter].get<std::uint64_t>(), second[counter].get<std::uint64_t>()) << counter;
    // The session's own traffic crossed the loopback interface.
    EXPECT_GT(second["network_received"].get<std::uint64_t>(), 0u);
}

}  // namespace
}  // namespace k5
