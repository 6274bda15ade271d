// The status strip's sample: one command line on the session's connection, its sections read into
// counters and figures, and a host that cannot answer named with its reason.
#include "remote/insights/status_sample.hpp"

#include <map>

#include "unit/insights/insights_fixture.hpp"

namespace k5 {
namespace {

using test::out;

// Each section's text as a healthy Linux host prints it; kHealthyJson below is what these numbers
// must become.
const std::map<std::string, std::string> kHealthy = {
    {"uptime", "350735.47 234388.90\n"},
    {"load", "0.52 0.58 0.59 1/467 12345\n"},
    {"cpu", "cpu  100 5 50 800 20 3 2 1 7 0\n"},
    {"memory", "MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    6000000 kB\n"},
    {"disk",
     "Filesystem     1024-blocks     Used Available Capacity Mounted on\n"
     "/dev/root          100000    25000     75000      25% /\n"},
    {"network",
     "Inter-|   Receive                            |  Transmit\n"
     " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n"
     "    lo: 1000 10 0 0 0 0 0 0 1000 10 0 0 0 0 0 0\n"
     "  eth0:5000 20 0 0 0 0 0 0 7000 30 0 0 0 0 0 0\n"},
};

// The healthy host's output with some sections replaced (an empty text leaves the marker alone).
std::string output_with(const std::map<std::string, std::string>& changed = {}) {
    std::string text;
    // Every section is led by an "@name" line, in this fixed order; output with none of these
    // markers reads as a host that did not run the status command.
    for (const char* name : {"uptime", "load", "cpu", "memory", "disk", "network"}) {
        auto it = changed.find(name);
        text += std::string("@") + name + "\n" + (it != changed.end() ? it->second : kHealthy.at(name));
    }
    return text;
}

// Derived from kHealthy. Uptime is the first figure. The processor total 981 is the sum of the
// first eight numbers on the cpu line (the last two, 7 and 0, are left out), and busy 161 is 981
// less idle 800 and iowait 20. Memory is kB times 1024, and used is MemTotal less MemAvailable
// (2000000 kB, so 25%). Disk sizes are 1024-byte blocks (100000 and 25000). Network sums every
// interface, loopback included: 1000+5000 received and 1000+7000 sent.
const Json kHealthyJson = {{"uptime_seconds", 350735.47},
                           {"load_1", 0.52},
                           {"load_5", 0.58},
                           {"load_15", 0.59},
                           {"cpu_busy_ticks", 161},
                           {"cpu_total_ticks", 981},
                           {"memory_used", 2048000000ull},
                           {"memory_total", 8192000000ull},
                           {"memory_percent", 25.0},
                           {"disk_used", 25600000},
                           {"disk_total", 102400000},
                           {"disk_percent", 25.0},
                           {"network_received", 6000},
                           {"network_sent", 8000}};

// The healthy answer with only the given keys overwritten by update.
Json healthy_but(const Json& changes) {
    Json j = kHealthyJson;
    j.update(changes);
    return j;
}

class StatusSampleTest : public test::InsightsFixture {
protected:
    void SetUp() override { start(true); }
};

TEST_F(StatusSampleTest, OneCommandLineReadIntoCountersOrAReason) {
    struct Case {
        const char* name;
        std::string output;
        Json expected;      // the answer, or null when it fails
        std::string error;  // the failure's text
    };
    // An escape sequence and 200 letters: the escape byte is dropped and the rest is cut to 160
    // characters ("[1m" plus 157 x) before the ellipsis.
    const std::string long_line = "\x1b[1m" + std::string(200, 'x') + "\n";
    // The disk row is read from its end. Its blocks 200 and Capacity 67% are ignored; the total is
    // used 100 plus available 300, giving 25%, and "my disk 0" stays the device name. The warning
    // line after the row is skipped. A host without /proc fails both uptime and load, but only the
    // first failing section, uptime, is named. In the UTF-8 case, byte 0xFF sits at index 8, right
    // after the 8 bytes of "@uptime\n".
    const Case cases[] = {
        {"a healthy host", output_with(), kHealthyJson, ""},
        {"no MemAvailable on an old kernel: free memory counts",
         output_with({{"memory", "MemTotal: 8000000 kB\nMemFree: 2000000 kB\n"}}),
         healthy_but({{"memory_used", 6144000000ull}, {"memory_percent", 75.0}}), ""},
        {"a device name with spaces, and a warning after df's line",
         output_with({{"disk",
                       "Filesystem 1024-blocks Used Available Capacity Mounted on\n"
                       "my disk 0 200 100 300 67% /\ndf: warning\n"}}),
         healthy_but({{"disk_used", 100 << 10}, {"disk_total", 400 << 10}, {"disk_percent", 25.0}}), ""},
        {"a forced command speaks instead", "This account is for terminals only\r\n", nullptr,
         "SSH error: Status unavailable: the host did not run the status command: This account is for terminals "
         "only"},
        {"nothing at all", "", nullptr, "SSH error: Status unavailable: the host did not run the status command"},
        {"no /proc: not Linux",
         output_with({{"uptime", "cat: /proc/uptime: No such file or directory\n"},
                      {"load", "cat: /proc/loadavg: No such file or directory\n"}}),
         nullptr,
         "SSH error: Status unavailable: the uptime could not be read: cat: /proc/uptime: No such file or directory"},
        {"no processor line", output_with({{"cpu", "intr 1 2 3\n"}}), nullptr,
         "SSH error: Status unavailable: the processor figures could not be read: intr 1 2 3"},
        {"a load that is no number", output_with({{"load", "0.5 x 0.1 1/2 3\n"}}), nullptr,
         "SSH error: Status unavailable: the load could not be read: 0.5 x 0.1 1/2 3"},
        {"no memory total", output_with({{"memory", "MemFree: 1 kB\n"}}), nullptr,
         "SSH error: Status unavailable: the memory figures could not be read: MemFree: 1 kB"},
        {"df refused", output_with({{"disk", "df: /: Permission denied\n"}}), nullptr,
         "SSH error: Status unavailable: the disk use of / could not be read: df: /: Permission denied"},
        {"no network counters", output_with({{"network", "\n"}}), nullptr,
         "SSH error: Status unavailable: the network counters could not be read"},
        {"the host's words are cut and lose their control characters", long_line, nullptr,
         "SSH error: Status unavailable: the host did not run the status command: [1m" + std::string(157, 'x') + "…"},
        {"output that is not UTF-8", "@uptime\n\xFF\n", nullptr,
         "SSH error: Failed to parse command output: invalid utf-8 sequence of 1 bytes from index 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts the host's answer to the status command line for this case.
        answer({{kStatusSampleCommand, out(c.output)}});
        if (c.expected.is_null())
            EXPECT_EQ(fails("insights_get_status_sample"), c.error);
        else
            EXPECT_EQ(call("insights_get_status_sample"), c.expected);
        // Exactly one command line reaches the host per sample, whether the sample is read or
        // refused.
        EXPECT_EQ(ran(), std::vector<std::string>{kStatusSampleCommand});  // one command line per sample
    }
}

// Each step changes the state that the next refusal depends on. A disconnected session is not
// found, logging out leaves no active profile, and a profile loaded without its password is
// locked.
TEST_F(StatusSampleTest, AClosedSessionOrALockedProfileIsRefused) {
    std::string profile_id = h.ok("get_profiles")[0]["id"].get<std::string>();
    h.ok("ssh_disconnect", {{"sessionId", session}});
    EXPECT_EQ(fails("insights_get_status_sample"), "Not found: SSH session not found: " + session);
    h.ok("logout");
    EXPECT_EQ(fails("insights_get_status_sample"), "Authentication error: No active profile");
    h.ok("load_profile", {{"id", profile_id}});
    EXPECT_EQ(fails("insights_get_status_sample"), "Authentication error: Profile is locked");
    // None of the refused calls sent anything to the host.
    EXPECT_EQ(ran(), std::vector<std::string>{});
}

}  // namespace
}  // namespace k5
