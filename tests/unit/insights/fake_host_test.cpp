// The insights commands against a fake host: exact command lines in, canned output back.
#include <chrono>
#include <future>
#include <optional>

#include "commands/profile_services.hpp"
#include "unit/insights/insights_fixture.hpp"

namespace k5 {
namespace {

using test::out;
using test::Reply;

// Each constant is the exact command line the collector must send. The fake host matches lines
// byte for byte, so any other spelling gets exit 127 with no output and shows up in `ran()`.
const std::string kOsRelease = "cat /etc/os-release 2>/dev/null";
const std::string kLsbRelease = "cat /etc/lsb-release 2>/dev/null";
const std::string kUname = "uname -a";
const std::string kServices = "systemctl list-units --type=service --all --no-pager --plain 2>/dev/null";
const std::string kSockets = "ss -tunap 2>/dev/null | grep -v 'State'";
// The pipeline prints 100 minus the idle percentage that `top` reports. The collector reads the
// single number it prints as `cpu_percent`.
const std::string kTop =
    "top -bn1 2>/dev/null | grep 'Cpu(s)' | sed 's/.*, *\\([0-9.]*\\)%* id.*/\\1/' | awk '{print 100 - $1}'";
const std::string kMemory = "free -b 2>/dev/null | grep Mem | awk '{print $3, $2}'";
const std::string kSwap = "free -b 2>/dev/null | grep Swap | awk '{print $3, $2}'";
// Reads uptime and the interface counters twice, one second apart, in a single remote command. The
// rates in NetworkRatesComeFromTwoCounterReadings come from the difference between the two
// readings.
const std::string kNetwork =
    "cat /proc/uptime /proc/net/dev 2>/dev/null; sleep 1; cat /proc/uptime /proc/net/dev 2>/dev/null";
// The exit status of this probe decides whether the service listing runs. Exit 0 with empty output
// counts as systemd present; exit 1 gives a Not found error.
const std::string kSystemd = "test -d /run/systemd/system";
const std::string kInvalid = "\xFF";  // output that cannot be read makes the remote command fail

class FakeHostTest : public test::InsightsFixture {
protected:
    // Passing true makes sshd force every command through the fake host script, so nothing really
    // runs on the machine.
    void SetUp() override { start(true); }
};

// The three probes are tried in order: os-release, then lsb-release, then uname. Each case's
// `probes` count shows where detection stopped.
TEST_F(FakeHostTest, OsDetection) {
    struct Case {
        const char* name;
        std::optional<std::string> os_release, lsb_release, uname;  // nullopt: the host prints nothing
        Json expected;
        std::size_t probes;  // how many of the three command lines ran
    };
    // `type` builds the answer for a recognised distribution. `other` builds an `Other` answer
    // that carries the raw value taken from the host.
    auto type = [](const char* t) { return Json{{"type", t}}; };
    auto other = [](const char* v) { return Json{{"type", "Other"}, {"value", v}}; };
    // The case names record the rules. A match such as fedora wins over centos when both appear.
    // NAME and ID are taken in whichever order they appear, a value stops at a second `=`,
    // surrounding double quotes are dropped but single quotes stay, and empty values are skipped.
    const Case cases[] = {
        {"ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\n", {}, {}, type("Ubuntu"), 1},
        {"debian in any case", "PRETTY_NAME=\"DEBIAN GNU/Linux 12\"\n", {}, {}, type("Debian"), 1},
        {"fedora before centos", "ID=centos\nID_LIKE=\"rhel fedora\"\n", {}, {}, type("Fedora"), 1},
        {"centos", "NAME=\"CentOS Stream\"\nID_LIKE=\"rhel\"\n", {}, {}, type("CentOS"), 1},
        {"red hat", "NAME=\"Red Hat Enterprise Linux\"\n", {}, {}, type("RedHat"), 1},
        {"rhel", "ID=\"rhel\"\n", {}, {}, type("RedHat"), 1},
        {"arch anywhere", "NAME=Foo\nHOME_URL=\"https://foo.example/search\"\n", {}, {}, type("Arch"), 1},
        {"NAME before ID", "NAME=\"Gentoo\"\nID=gentoo\n", {}, {}, other("Gentoo"), 1},
        {"ID before NAME", "ID=nixos\r\nNAME=\"NixOS\"\r\n", {}, {}, other("nixos"), 1},
        {"value ends at a second =", "ID=\"a=b\"\n", {}, {}, other("a"), 1},
        {"single quotes stay", "NAME='Solus'\n", {}, {}, other("'Solus'"), 1},
        {"empty values passed over", "ID=\"\"\nNAME=Void\n", {}, {}, other("Void"), 1},
        {"keys are case-sensitive", "id=x\nVERSION=1\n", "DISTRIB_ID=Mint", {}, type("Unsupported"), 1},
        {"blank os-release, lsb id", " \n\xC2\xA0\t\n", "DISTRIB_ID=LinuxMint\n", {}, other("LinuxMint"), 2},
        {"failed os-release, lsb ubuntu", kInvalid, "DISTRIB_ID=Ubuntu\n", {}, type("Ubuntu"), 2},
        {"lsb without an id", {}, "DISTRIB_RELEASE=1\n", {}, type("Unsupported"), 2},
        {"uname linux in capitals", {}, {}, "FooOS host 6.1 GNU/LINUX\n", other("Linux"), 3},
        {"uname of another kernel", {}, {}, "FreeBSD host 14.0\n", type("Unsupported"), 3},
        {"uname blank", {}, {}, {}, type("Unsupported"), 3},
        {"every probe fails", kInvalid, kInvalid, kInvalid, type("Unsupported"), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, Reply> replies;
        // A probe left as nullopt gets no answer, so the fake host exits 127 for it. The collector
        // treats that the same as empty output.
        if (c.os_release) replies[kOsRelease] = out(*c.os_release);
        if (c.lsb_release) replies[kLsbRelease] = out(*c.lsb_release);
        if (c.uname) replies[kUname] = out(*c.uname);
        answer(replies);
        EXPECT_EQ(call("insights_check_os_support"), c.expected);
        std::vector<std::string> probes = {kOsRelease, kLsbRelease, kUname};
        // Truncates the full probe order to the count in the case. For example, `probes == 1`
        // means os-release alone settled the answer and neither lsb-release nor uname ran.
        probes.resize(c.probes);
        // `ran()` also clears the log, so each iteration sees only its own command lines.
        EXPECT_EQ(ran(), probes);
    }
}

TEST_F(FakeHostTest, RemoteOutputIsMergedInArrivalOrderAndStrictUtf8) {
    // Each `Reply` part is a pair of (is standard error, bytes). Because there is more than one
    // part, the script writes them 0.1 s apart, which fixes the order they arrive in.
    answer({{"interleaved", {{{false, "out1 "}, {true, "err1 "}, {false, "out2 "}, {true, "err2"}}}},
            {"fails quietly", {{}, 3}},
            {"bad byte", out("ok\n\xC3\x28")},
            {"cut short", out("abc\xE2\x82")}});
    // Standard output and standard error come back as one string in arrival order, not as two
    // separate streams.
    EXPECT_EQ(collector()->execute_remote_command(session, "interleaved"), "out1 err1 out2 err2");
    // A non-zero exit with no output yields an empty string rather than an error.
    EXPECT_EQ(collector()->execute_remote_command(session, "fails quietly"), "");
    try {
        // The expected index 3 is the byte right after `ok\n`, which is three bytes long.
        collector()->execute_remote_command(session, "bad byte");
        ADD_FAILURE() << "invalid output was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.display(),
                  "SSH error: Failed to parse command output: invalid utf-8 sequence of 1 bytes from index 3");
    }
    try {
        // Here the bad sequence is cut off at the end of the output, after the three bytes of
        // `abc`. The message therefore says incomplete rather than invalid.
        collector()->execute_remote_command(session, "cut short");
        ADD_FAILURE() << "invalid output was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.display(),
                  "SSH error: Failed to parse command output: incomplete utf-8 byte sequence from index 3");
    }
}

// The collector asks for the boot record only when `uptime -s` gives nothing usable. SystemInfo
// checks that it is inserted right after that line.
const std::string kBootRecord = "who -b 2>/dev/null | awk '{print $3, $4}'";

// These lines are listed in the order the collector sends them, one remote command each. Indexes
// into `L` below follow this order.
const std::vector<std::string> kSystemInfoLines = {
    "cat /etc/os-release 2>/dev/null | grep PRETTY_NAME | cut -d'\"' -f2",
    "lscpu 2>/dev/null | grep 'Model name' | cut -d':' -f2 | xargs",
    "nproc 2>/dev/null",
    "grep MemTotal /proc/meminfo 2>/dev/null | awk '{print $2}'",
    "grep SwapTotal /proc/meminfo 2>/dev/null | awk '{print $2}'",
    "uname -s 2>/dev/null",
    "uname -r 2>/dev/null",
    "uname -v 2>/dev/null",
    "uname -m 2>/dev/null",
    "hostname 2>/dev/null",
    "uptime -s 2>/dev/null",
    "cat /proc/uptime 2>/dev/null",
    "whoami 2>/dev/null",
    "id -gn 2>/dev/null",
    "ip -4 addr show 2>/dev/null | grep -E '^[0-9]+:|inet ' | awk '/^[0-9]+:/ {iface=$2; gsub(/:/, \"\", iface)} "
    "/inet / {print iface, $2}'",
};

// The first round checks the formatting. Memory is read in kB and shown in GB: 8000000 / 1048576 =
// 7.629, shown as "7.63 GB". Uptime 350735.47 s is 4 days (345600 s), then 1 hour (3600 s), then
// 25 minutes from the remaining 1535 s.
TEST_F(FakeHostTest, SystemInfo) {
    const auto& L = kSystemInfoLines;
    std::map<std::string, Reply> host = {
        {L[0], out("Debian GNU/Linux 12 (bookworm)\n")},
        {L[1], out("  Intel(R) Xeon(R) CPU\n")},
        {L[2], out("8\n")},
        {L[3], out("8000000\n")},
        {L[4], out("0\n")},
        {L[5], out("Linux\n")},
        {L[6], out("6.1.0-18-amd64\n")},
        {L[7], out("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)\n")},
        {L[8], out("x86_64\n")},
        {L[9], out("web-1\n")},
        {L[10], out("2024-03-01 08:15:00\n")},
        {L[11], out("350735.47 234388.90\n")},
        {L[12], out("ann\n")},
        {L[13], out("staff\n")},
        {L[14], out("lo 127.0.0.1/8\neth0 10.0.0.5/24\neth0 10.0.0.6/24\nbroken 10.0.0.7\ntwo 1/2/3\nalone\n")},
        {kBootRecord, out("2024-03-01 08:15\n")},
    };
    // Interface lines that do not split as a name plus one address/prefix are dropped, as the
    // expected list shows. Here that is "broken", which has no slash, "two", which has two, and
    // "alone", which has only one field.
    answer(host);
    Json expected = {
        {"os_version", "Debian GNU/Linux 12 (bookworm)"},
        {"cpu_model", "Intel(R) Xeon(R) CPU"},
        {"cpu_count", 8},
        {"total_memory", "7.63 GB"},
        {"total_swap", "0.00 GB"},
        {"kernel_name", "Linux"},
        {"kernel_release", "6.1.0-18-amd64"},
        {"kernel_version", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"},
        {"architecture", "x86_64"},
        {"hostname", "web-1"},
        {"uptime", "4 days, 1 hour, 25 minutes"},
        {"boot_time", "2024-03-01 08:15:00"},
        {"logged_in_user", "ann"},
        {"user_group", "staff"},
        {"network_interfaces",
         {{{"name", "lo"}, {"ip_address", "127.0.0.1"}, {"cidr", "127.0.0.1/8"}},
          {{"name", "eth0"}, {"ip_address", "10.0.0.5"}, {"cidr", "10.0.0.5/24"}},
          {{"name", "eth0"}, {"ip_address", "10.0.0.6"}, {"cidr", "10.0.0.6/24"}}}},
    };
    EXPECT_EQ(call("insights_get_system_info").dump(), expected.dump());  // keys in their order
    // With a readable `uptime -s` answer, the boot record line is never sent.
    EXPECT_EQ(ran(), L);

    // Numbers that are not numbers, an empty answer, a start time that cannot be read (the boot record
    // stands in) and no uptime.
    host[L[0]] = out("");
    // A count that is not a number becomes 0. An empty os-release answer gives "", unlike the
    // "N/A" a closed session gives.
    host[L[2]] = out("eight\n");
    // 1048576 kB is exactly 1.00 GB. The "+2097152" below shows that a leading plus sign is
    // accepted, giving 2.00 GB.
    host[L[3]] = out("1048576\n");
    host[L[4]] = out("+2097152");
    // Unreadable output makes `uptime -s` fail. The collector then asks for the boot record, and
    // its shorter text becomes `boot_time` unchanged.
    host[L[10]] = out(kInvalid);
    // A first field that is not a number gives an uptime of "N/A".
    host[L[11]] = out("soon 1\n");
    answer(host);
    Json info = call("insights_get_system_info");
    EXPECT_EQ(info["os_version"], "");
    EXPECT_EQ(info["cpu_count"], 0);
    EXPECT_EQ(info["total_memory"], "1.00 GB");
    EXPECT_EQ(info["total_swap"], "2.00 GB");
    EXPECT_EQ(info["boot_time"], "2024-03-01 08:15");
    EXPECT_EQ(info["uptime"], "N/A");
    std::vector<std::string> with_record = L;
    // Index 11 puts the boot record after `uptime -s` (index 10) and before `/proc/uptime`,
    // matching the order the collector sends them.
    with_record.insert(with_record.begin() + 11, kBootRecord);
    EXPECT_EQ(ran(), with_record);

    // Neither knows the start: "N/A"; up for under a minute.
    host[L[10]] = out("");
    // A whitespace-only boot record counts as unknown, so `boot_time` falls to "N/A".
    host[kBootRecord] = out(" \n");
    // 59.99 s is under 60, so the text is "less than a minute" rather than "0 minutes".
    host[L[11]] = out("59.99 12.00\n");
    // 4294967296 is 2^32. The expected `cpu_count` of 0 shows that a count that does not fit in 32
    // bits is rejected rather than wrapped.
    host[L[2]] = out("4294967296\n");  // above 32 bits
    answer(host);
    info = call("insights_get_system_info");
    EXPECT_EQ(info["boot_time"], "N/A");
    EXPECT_EQ(info["uptime"], "less than a minute");
    EXPECT_EQ(info["cpu_count"], 0);
    EXPECT_EQ(ran(), with_record);
}

// `dump()` comparisons also pin the key order and the number types. Percentages are doubles such
// as 0.0, while byte counts and rates are integers.
TEST_F(FakeHostTest, CurrentMetrics) {
    struct Case {
        const char* name;
        std::optional<std::string> top, memory, swap;
        std::string expected;  // the answer as the page receives it
    };
    // In "typical", 2147483648 / 8589934592 = 25.0 %. In the second case, the expected
    // `memory_total` of 1 with 512 used gives 51200.0 %, and swap 1 / 3 gives 33.33 %.
    const Case cases[] = {
        {"typical", "12.5\n", "2147483648 8589934592\n", "0 0\n",
         R"({"cpu_percent":12.5,"memory_percent":25.0,"memory_used":2147483648,"memory_total":8589934592,)"
         R"("swap_percent":0.0,"swap_used":0,"swap_total":0,"network_in_rate":0,"network_out_rate":0})"},
        {"idle host, total not a number", "100\n", "512 x\n", "1 3",
         R"({"cpu_percent":100.0,"memory_percent":51200.0,"memory_used":512,"memory_total":1,)"
         R"("swap_percent":33.33333333333333,"swap_used":1,"swap_total":3,"network_in_rate":0,"network_out_rate":0})"},
        {"one word, no top", std::nullopt, "512\n", "x 4 extra",
         R"({"cpu_percent":0.0,"memory_percent":0.0,"memory_used":0,"memory_total":0,)"
         R"("swap_percent":0.0,"swap_used":0,"swap_total":4,"network_in_rate":0,"network_out_rate":0})"},
        {"several lines and failures", "1\n2\n", kInvalid, kInvalid,
         R"({"cpu_percent":0.0,"memory_percent":0.0,"memory_used":0,"memory_total":0,)"
         R"("swap_percent":0.0,"swap_used":0,"swap_total":0,"network_in_rate":0,"network_out_rate":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, Reply> replies;
        if (c.top) replies[kTop] = out(*c.top);
        if (c.memory) replies[kMemory] = out(*c.memory);
        if (c.swap) replies[kSwap] = out(*c.swap);
        // `kNetwork` is left unanswered, so it exits 127 and both rates come out 0.
        answer(replies);
        EXPECT_EQ(call("insights_get_current_metrics").dump(), c.expected);
        // All four lines run every time, even when earlier ones fail or give nonsense.
        EXPECT_EQ(ran(), (std::vector<std::string>{kTop, kMemory, kSwap, kNetwork}));
    }
}

TEST_F(FakeHostTest, NetworkRatesComeFromTwoCounterReadings) {
    const std::string heading =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
        "carrier compressed\n";
    // One reading: the `/proc/uptime` line, then the two heading lines of `/proc/net/dev`, then
    // one line per interface. The collector uses the first uptime number as the host's clock.
    auto sample = [&](const char* uptime, const std::string& interfaces) {
        return std::string(uptime) + "\n" + heading + interfaces;
    };
    // Receive bytes is the first field after the colon and transmit bytes the ninth, each followed
    // by fixed counters. This gives the line the full field count of a real interface line.
    auto dev = [](const char* name, std::uint64_t in, std::uint64_t out) {
        return std::string(name) + ":" + std::to_string(in) + " 10 0 0 0 0 0 0 " + std::to_string(out) +
               " 20 0 0 0 0 0 0\n";
    };
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t in, out;
    };
    // In the first case, lo rises 2000 in and 2000 out, and eth0 rises 4000 in and 1000 out, over
    // 102.00 - 100.00 = 2 s. That gives (2000 + 4000) / 2 = 3000 in and (2000 + 1000) / 2 = 1500
    // out.
    const Case cases[] = {
        {"summed over interfaces, per second of host time",
         sample("100.00 1.0", "    lo: 1000 1 0 0 0 0 0 0 1000 1 0 0 0 0 0 0\n" + dev("  eth0", 5000, 700)) +
             sample("102.00 1.5", dev("    lo", 3000, 3000) + dev("  eth0", 9000, 1700)),
         3000, 1500},
        {"an interface that went or came counts nothing",
         sample("10 1", dev("a", 10, 10) + dev("gone", 5, 5)) + sample("11 1", dev("a", 20, 30) + dev("new", 99, 99)),
         10, 20},
        {"counters that went back count nothing", sample("10 1", dev("a", 500, 10)) + sample("11 1", dev("a", 100, 20)),
         0, 10},
        {"one sample only", sample("10 1", dev("a", 10, 10)), 0, 0},
        {"no time between", sample("10 1", dev("a", 10, 10)) + sample("10 1", dev("a", 20, 20)), 0, 0},
        {"short lines", sample("10 1", "a: 1 2 3\n") + sample("11 1", "a: 4 5 6\n"), 0, 0},
        {"past 64 bits a second", sample("10.00 1", dev("a", 0, 0)) + sample("10.01 1", dev("a", UINT64_MAX, 1)),
         UINT64_MAX, 100},
        {"a sum past 64 bits",
         sample("10 1", dev("a", 0, 0) + dev("b", 0, 0)) +
             sample("11 1", dev("a", UINT64_MAX, 0) + dev("b", UINT64_MAX, 0)),
         UINT64_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the network line is answered here. The other metrics fall to their zero defaults.
        answer({{kNetwork, out(c.text)}});
        Json m = call("insights_get_current_metrics");
        // In "past 64 bits a second", UINT64_MAX bytes over 0.01 s would overflow, and the rate
        // stops at UINT64_MAX. The out side, 1 byte over 0.01 s, gives 100.
        EXPECT_EQ(m["network_in_rate"], c.in);
        EXPECT_EQ(m["network_out_rate"], c.out);
    }
}

TEST_F(FakeHostTest, ServiceListing) {
    // The heading line starting with UNIT has to come first; rows before it are ignored. Runs of
    // spaces inside a description collapse to one, and a trailing CR is dropped.
    answer({{kSystemd, out("")},
            {kServices, out("UNIT                LOAD   ACTIVE SUB     DESCRIPTION\n"
                            "cron.service        loaded active running Regular background program processing daemon\n"
                            "getty@tty1.service  loaded active running Getty   on   tty1\r\n"
                            "x.service loaded inactive dead X\n"
                            "\n"
                            "LOAD   = Reflects whether the unit definition was properly loaded.\n"
                            "3 loaded units listed.\n")}});
    auto svc = [](const char* n, const char* l, const char* a, const char* s, const char* d) {
        return Json{{"name", n}, {"load_state", l}, {"active_state", a}, {"sub_state", s}, {"description", d}};
    };
    // The legend line after the blank line has at least five words, so it comes through as a
    // service. The four-word "3 loaded units listed." line does not.
    Json expected = {
        svc("cron.service", "loaded", "active", "running", "Regular background program processing daemon"),
        svc("getty@tty1.service", "loaded", "active", "running", "Getty on tty1"),
        svc("x.service", "loaded", "inactive", "dead", "X"),
        svc("LOAD", "=", "Reflects", "whether", "the unit definition was properly loaded."),
    };
    EXPECT_EQ(call("insights_list_services"), expected);

    // Without a UNIT heading, even a well-formed row is ignored and the result is an empty array.
    answer({{kSystemd, out("")}, {kServices, out("cron.service loaded active running Lost with the heading\n")}});
    EXPECT_EQ(call("insights_list_services"), Json::array());
    answer({{kSystemd, out("")}, {kServices, out("UNIT\n\xFF")}});
    // Index 5 is the byte right after `UNIT\n`, which is five bytes long. Unlike the connection
    // listing, unreadable service output is an error, not an empty list.
    EXPECT_EQ(fails("insights_list_services"),
              "SSH error: Failed to parse command output: invalid utf-8 sequence of 1 bytes from index 5");
    EXPECT_EQ(ran(), (std::vector<std::string>{kSystemd, kServices, kSystemd, kServices, kSystemd, kServices}));

    // A host whose service manager is not systemd is not a host without services.
    answer({{kSystemd, out("", 1)}, {kServices, out("UNIT\n")}});
    EXPECT_EQ(fails("insights_list_services"),
              "Not found: Service manager unavailable: systemd is not running on this host");
    EXPECT_EQ(ran(), std::vector<std::string>{kSystemd});
}

TEST_F(FakeHostTest, ServiceActions) {
    // The answered lines show the form sent to the host: `sudo systemctl <action> -- <name>`. The
    // `--` keeps a name from being read as an option.
    answer({{"sudo systemctl restart -- nginx.service", out("")},
            {"sudo systemctl start -- getty@tty1.service", out("")},
            {"sudo systemctl stop -- caf\xC3\xA9_2.service", out("")},
            {"sudo systemctl reload -- locked.service",
             {{{true, "sudo: a terminal is required to read the password\n"}}, 1}},
            {"sudo systemctl enable -- broken.service", {{}, 5}}});
    struct Case {
        const char* action;
        const char* name;
        // "null" is what a successful action dumps to. Failures carry the exit status and, when
        // present, the host's trimmed output.
        std::string answer;  // "null", or the error text
    };
    const Case cases[] = {
        {"restart", "nginx.service", "null"},
        {"start", "getty@tty1.service", "null"},
        {"stop", "caf\xC3\xA9_2.service", "null"},
        {"reload", "locked.service",
         "SSH error: Service action failed (exit status 1): sudo: a terminal is required to read the password"},
        {"enable", "broken.service", "SSH error: Service action failed (exit status 5)"},
        {"disable", "gone.service", "SSH error: Service action failed (exit status 127)"},
        {"start", "a b", "Invalid input: Invalid service name"},
        {"start", "a/b", "Invalid input: Invalid service name"},
        {"start", "a;b", "Invalid input: Invalid service name"},
        {"start", "$x", "Invalid input: Invalid service name"},
        {"start", "a:b", "Invalid input: Invalid service name"},
        {"start", "a\\x2db", "Invalid input: Invalid service name"},
        {"start", "", "Invalid input: Invalid service name"},
        {"start", "-H", "Invalid input: Invalid service name"},
        {"start", "--force", "Invalid input: Invalid service name"},
        {"Start", "nginx.service", "Invalid input: Invalid service action"},
        {"kill", "nginx.service", "Invalid input: Invalid service action"},
        {"Start", "a b", "Invalid input: Invalid service name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.name);
        auto a = h.call("insights_execute_service_action",
                        {{"sessionId", session}, {"action", c.action}, {"serviceName", c.name}});
        EXPECT_EQ(a.ok ? a.value.dump() : a.error(), c.answer);
        std::vector<std::string> sent;
        // `rfind(prefix, 0) == 0` tests for a prefix. Refused requests expect no command line at
        // all.
        if (c.answer.rfind("Invalid input", 0) != 0)
            sent.push_back(std::string("sudo systemctl ") + c.action + " -- " + c.name);
        EXPECT_EQ(ran(), sent);  // a refused request runs nothing
    }
}

TEST_F(FakeHostTest, NetworkConnections) {
    // The udp line has only five fields, so its remote address and process fall to "N/A". Fields
    // past the fifth, such as "extra", are joined into the process. "short line" has too few
    // fields and is dropped.
    answer({{kSockets, out("udp UNCONN 0 0 0.0.0.0:68\n"
                           "tcp LISTEN 0 128 0.0.0.0:22 0.0.0.0:*\n"
                           "tcp ESTAB 0 0 10.0.0.5:22 10.0.0.9:51234 users:((\"sshd\",pid=7,fd=4)) extra\n"
                           "short line\n")}});
    auto conn = [](const char* p, const char* l, const char* r, const char* s, const char* proc) {
        return Json{{"protocol", p}, {"local_address", l}, {"remote_address", r}, {"state", s}, {"process", proc}};
    };
    EXPECT_EQ(call("insights_list_network_connections"),
              (Json{conn("udp", "0.0.0.0:68", "N/A", "UNCONN", "N/A"),
                    conn("tcp", "0.0.0.0:22", "0.0.0.0:*", "LISTEN", "N/A"),
                    conn("tcp", "10.0.0.5:22", "10.0.0.9:51234", "ESTAB", "users:((\"sshd\",pid=7,fd=4)) extra")}));
    EXPECT_EQ(ran(), std::vector<std::string>{kSockets});
    answer({{kSockets, out(kInvalid)}});
    // Unreadable socket output gives an empty list rather than an error.
    EXPECT_EQ(call("insights_list_network_connections"), Json::array());
}

TEST_F(FakeHostTest, AClosedSessionGivesDefaultsOrNotFound) {
    // After the disconnect, the read-only commands return their defaults. The service commands
    // fail with Not found, and no command line reaches the host.
    h.ok("ssh_disconnect", {{"sessionId", session}});
    EXPECT_EQ(call("insights_check_os_support"), (Json{{"type", "Unsupported"}}));
    Json info = call("insights_get_system_info");
    EXPECT_EQ(info["os_version"], "N/A");
    EXPECT_EQ(info["cpu_count"], 0);
    EXPECT_EQ(info["total_memory"], "0.00 GB");
    EXPECT_EQ(info["total_swap"], "0.00 GB");
    EXPECT_EQ(info["uptime"], "N/A");
    EXPECT_EQ(info["user_group"], "N/A");
    EXPECT_EQ(info["network_interfaces"], Json::array());
    EXPECT_EQ(call("insights_get_current_metrics").dump(),
              R"({"cpu_percent":0.0,"memory_percent":0.0,"memory_used":0,"memory_total":0,"swap_percent":0.0,)"
              R"("swap_used":0,"swap_total":0,"network_in_rate":0,"network_out_rate":0})");
    EXPECT_EQ(call("insights_list_network_connections"), Json::array());
    EXPECT_EQ(fails("insights_list_services"), "Not found: SSH session not found: " + session);
    EXPECT_EQ(fails("insights_execute_service_action", {{"action", "start"}, {"serviceName", "x.service"}}),
              "Not found: SSH session not found: " + session);
    EXPECT_EQ(ran(), std::vector<std::string>{});
}

TEST_F(FakeHostTest, ArgumentsAndProfileAreCheckedFirst) {
    // Argument checks come before everything else. The second check shows that each missing key is
    // named on its own.
    EXPECT_EQ(h.fails("insights_list_services"),
              "invalid args `sessionId` for command `insights_list_services`: command insights_list_services "
              "missing required key sessionId");
    EXPECT_EQ(h.fails("insights_execute_service_action", {{"sessionId", session}, {"action", "start"}}),
              "invalid args `serviceName` for command `insights_execute_service_action`: command "
              "insights_execute_service_action missing required key serviceName");
    // The profile id is read before logging out, because `load_profile` needs it to reopen the
    // profile afterwards.
    std::string profile_id = h.ok("get_profiles")[0]["id"].get<std::string>();
    h.ok("logout");
    // The service action is given both an invalid action and an invalid name. The expected
    // authentication error shows that the profile state is checked before the request is
    // validated.
    auto all_refused = [&](const std::string& text) {
        for (const char* command :
             {"insights_check_os_support", "insights_get_system_info", "insights_get_current_metrics",
              "insights_list_services", "insights_list_network_connections"})
            EXPECT_EQ(h.fails(command, {{"sessionId", session}}), text) << command;
        EXPECT_EQ(h.fails("insights_execute_service_action",
                          {{"sessionId", session}, {"action", "Start"}, {"serviceName", "a b"}}),
                  text);
    };
    all_refused("Authentication error: No active profile");
    // Loading the profile without authenticating leaves it locked, which gives the second error
    // text.
    h.ok("load_profile", {{"id", profile_id}});
    all_refused("Authentication error: Profile is locked");
    EXPECT_EQ(ran(), std::vector<std::string>{});
}

TEST_F(FakeHostTest, ASlowCommandHoldsNoLockAndHasATimeLimit) {
    Reply slow = out("late\n");
    // The script writes "late" first and then sleeps 4 s. The output is already sent while the
    // command is still running.
    slow.sleep = 4;
    answer({{kSystemd, out("")}, {kServices, slow}, {"sudo systemctl restart -- slow.service", slow}});

    // While a slow action runs, connecting and disconnecting other sessions go ahead.
    auto action = std::async(std::launch::async, [&] {
        return h.call("insights_execute_service_action",
                      {{"sessionId", session}, {"action", "restart"}, {"serviceName", "slow.service"}});
    });
    // The half-second pause lets the slow action reach the host before the timed connect and
    // disconnect start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto started = std::chrono::steady_clock::now();
    std::string other = connect();
    h.ok("ssh_disconnect", {{"sessionId", other}});
    // Finishing well within the 4 s sleep shows that the running action blocks neither a new
    // session nor the disconnect of another one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(action.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still running
    // Ending its own session ends the wait at once.
    h.ok("ssh_disconnect", {{"sessionId", session}});
    EXPECT_EQ(action.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    auto answer = action.get();
    EXPECT_FALSE(answer.ok);
    // The action ended without an exit status, but the output already received is still passed on.
    EXPECT_EQ(answer.error(), "SSH error: Service action failed (no exit status): late");

    // A command that outlasts its limit fails instead of waiting on.
    session = connect();
    InsightsLimits limits;
    limits.query.time = std::chrono::milliseconds(800);
    // This collector is built directly with an 800 ms query limit. It shares the active profile's
    // SSH manager, so it can use the session just opened.
    InsightsCollector impatient(services_of(*h.state->active_profile->get()).ssh_manager, limits);
    started = std::chrono::steady_clock::now();
    try {
        // The slow `kServices` answer outlasts the limit. The 3 s check below shows the call gives
        // up without waiting out the 4 s sleep.
        impatient.list_services(session);
        ADD_FAILURE() << "no time limit";
    } catch (const AppError& e) {
        EXPECT_EQ(e.display(), "SSH error: Failed to execute command: no end within 800 ms");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

}  // namespace
}  // namespace k5
