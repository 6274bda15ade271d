/*
 * Reads facts about a remote host by running shell command lines over the connection of an open
 * SSH session and passing their output to the parsing functions. Every command goes through run,
 * which fetches the session's connection, runs the line under one set of limits and rejects output
 * that is not valid UTF-8. The reading operations wrap each line in output_or, so a failed command
 * only sets that one field to its fallback. Status samples, service listing and service actions
 * call run directly and let its errors through. No state is kept between calls beyond the manager
 * and the limits.
 */
#include "remote/insights/insights_collector.hpp"

#include "core/app_error.hpp"
#include "core/utf8.hpp"
#include "core/whitespace.hpp"
#include "remote/insights/insights_parsing.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace {

// Returns an owned copy of `text` without leading and trailing Unicode whitespace.
std::string trimmed(const std::string& text) { return std::string(trim_unicode_whitespace(text)); }

// Prints the uptime and the interface counters, waits a second, then prints both again. Each
// uptime line marks the start of a sample, which is how network_rates_from splits the output into
// two readings. Errors go to /dev/null so stderr text never mixes into the samples.
const std::string kNetworkSamples =
    "cat /proc/uptime /proc/net/dev 2>/dev/null; sleep 1; cat /proc/uptime /proc/net/dev 2>/dev/null";

// Because this throws AppError, output_or also turns output with bad UTF-8 into its fallback.
void require_utf8(const std::string& bytes) {
    if (auto fault = utf8_fault(bytes)) throw AppError::ssh("Failed to parse command output: " + *fault);
}

}  // namespace

InsightsCollector::InsightsCollector(std::shared_ptr<SSHManager> ssh_manager, InsightsLimits limits)
    : ssh_manager_(std::move(ssh_manager)), limits_(limits) {}

// The connection is looked up afresh for every command line, so several lines of one operation may
// each meet a different session state.
RemoteCommandOutput InsightsCollector::run(const std::string& session_id, const std::string& line,
                                           const RemoteCommandLimits& limits, bool wait_for_exit) const {
    RemoteCommandOutput out = run_remote_command(*ssh_manager_->connection(session_id), line, limits, wait_for_exit);
    require_utf8(out.bytes);
    return out;
}

// Uses the query limits and does not wait for the exit status, so output is returned whatever
// status the command ends with.
std::string InsightsCollector::execute_remote_command(const std::string& session_id, const std::string& line) const {
    return run(session_id, line, limits_.query, false).bytes;
}

// Only AppError is caught, which includes an unknown session; any other exception passes through.
std::string InsightsCollector::output_or(const std::string& session_id, const std::string& line,
                                         const std::string& fallback) const {
    try {
        return execute_remote_command(session_id, line);
    } catch (const AppError&) {
        return fallback;
    }
}

// os-release wins when it has any non-blank text, even if that text names no known system: the
// result is then OsType{} and lsb-release is never read. Only an empty or unreadable file moves on
// to the next probe.
OsType InsightsCollector::check_os_support(const std::string& session_id) const {
    // A probe that fails counts as blank: the next one decides.
    if (auto os = os_from_os_release(output_or(session_id, "cat /etc/os-release 2>/dev/null", ""))) return *os;
    if (auto os = os_from_lsb_release(output_or(session_id, "cat /etc/lsb-release 2>/dev/null", ""))) return *os;
    try {
        // uname is the last resort; a failed call gives the default OsType rather than an error.
        return os_from_uname(execute_remote_command(session_id, "uname -a"));
    } catch (const AppError&) {
        return OsType{};
    }
}

SystemInfo InsightsCollector::get_system_info(const std::string& id) const {
    // Text fields fall back to "N/A", while the numeric fields below fall back to "0" and leave
    // the parsing to their own functions.
    auto text = [&](const std::string& line) { return trimmed(output_or(id, line, "N/A")); };
    SystemInfo i;
    i.os_version = text("cat /etc/os-release 2>/dev/null | grep PRETTY_NAME | cut -d'\"' -f2");
    i.cpu_model = text("lscpu 2>/dev/null | grep 'Model name' | cut -d':' -f2 | xargs");
    i.cpu_count = cpu_count_from(output_or(id, "nproc 2>/dev/null", "0"));
    std::string memory = output_or(id, "grep MemTotal /proc/meminfo 2>/dev/null | awk '{print $2}'", "0");
    std::string swap = output_or(id, "grep SwapTotal /proc/meminfo 2>/dev/null | awk '{print $2}'", "0");
    // MemTotal and SwapTotal are in KiB: "8388608" becomes "8.00 GB".
    i.total_memory = gibibytes_text(memory);
    i.total_swap = gibibytes_text(swap);
    i.kernel_name = text("uname -s 2>/dev/null");
    i.kernel_release = text("uname -r 2>/dev/null");
    i.kernel_version = text("uname -v 2>/dev/null");
    i.architecture = text("uname -m 2>/dev/null");
    i.hostname = text("hostname 2>/dev/null");
    // When the host came up, and for how long: "who -b" knows nothing where no boot record is kept
    // (containers), so it only stands in when "uptime -s" says nothing.
    i.boot_time = text("uptime -s 2>/dev/null");
    // A command that runs but prints nothing trims to "" rather than "N/A", so both cases are
    // tested.
    if (i.boot_time.empty() || i.boot_time == "N/A") i.boot_time = text("who -b 2>/dev/null | awk '{print $3, $4}'");
    // Reached only when "who -b" also printed nothing.
    if (i.boot_time.empty()) i.boot_time = "N/A";
    // uptime_text returns nullopt for blank or unparsable text, which is shown as "N/A".
    i.uptime = uptime_text(output_or(id, "cat /proc/uptime 2>/dev/null", "")).value_or("N/A");
    i.logged_in_user = text("whoami 2>/dev/null");
    i.user_group = text("id -gn 2>/dev/null");
    // The awk prints one "interface address/prefix" line per IPv4 address, carrying the name from
    // the numbered header line above it.
    i.network_interfaces = parse_ipv4_interfaces(output_or(
        id,
        "ip -4 addr show 2>/dev/null | grep -E '^[0-9]+:|inet ' | awk '/^[0-9]+:/ {iface=$2; gsub(/:/, \"\", iface)} "
        "/inet / {print iface, $2}'",
        ""));
    return i;
}

CurrentMetrics InsightsCollector::get_current_metrics(const std::string& id) const {
    CurrentMetrics m;
    // top reports the idle share; the awk subtracts it from 100 to give the busy share.
    m.cpu_percent = cpu_percent_from(output_or(
        id, "top -bn1 2>/dev/null | grep 'Cpu(s)' | sed 's/.*, *\\([0-9.]*\\)%* id.*/\\1/' | awk '{print 100 - $1}'",
        "0.0"));
    // The fallback "0 0" reaches usage_from as a zero total, which gives 0 percent.
    m.memory = usage_from(output_or(id, "free -b 2>/dev/null | grep Mem | awk '{print $3, $2}'", "0 0"));
    m.swap = usage_from(output_or(id, "free -b 2>/dev/null | grep Swap | awk '{print $3, $2}'", "0 0"));
    // Two readings of the counters a second apart, timed by the host's own clock.
    auto rates = network_rates_from(output_or(id, kNetworkSamples, ""));
    m.network_in_rate = rates.in;
    m.network_out_rate = rates.out;
    return m;
}

StatusSample InsightsCollector::get_status_sample(const std::string& id) const {
    // Unlike the other readings, a failure here is thrown to the caller instead of becoming a
    // default.
    return status_sample_from(run(id, kStatusSampleCommand, limits_.status, false).bytes);
}

std::vector<Service> InsightsCollector::list_services(const std::string& id) const {
    // systemd's own test for being the running service manager; without it systemctl lists nothing.
    if (auto probe = run(id, "test -d /run/systemd/system", limits_.query, true); probe.exit_status.value_or(0) != 0)
        throw AppError::not_found(kNoServiceManager);
    return parse_services(
        execute_remote_command(id, "systemctl list-units --type=service --all --no-pager --plain 2>/dev/null"));
}

void InsightsCollector::execute_service_action(const std::string& id, const std::string& action,
                                               const std::string& service_name) const {
    // Throws before any command runs, so a refused name or action never reaches the host.
    check_service_request(action, service_name);
    // "--" ends systemctl's options; the name is already free of shell syntax.
    auto out = run(id, "sudo systemctl " + action + " -- " + service_name, limits_.service_action, true);
    // Only a reported zero passes. A missing status falls through and is thrown as "no exit
    // status".
    if (out.exit_status == 0) return;
    std::string said = trimmed(out.bytes);
    std::string what = out.exit_status ? "exit status " + std::to_string(*out.exit_status) : "no exit status";
    throw AppError::ssh("Service action failed (" + what + ")" + (said.empty() ? "" : ": " + said));
}

std::vector<NetworkConnection> InsightsCollector::list_network_connections(const std::string& id) const {
    // grep -v drops ss's header line, which holds the word "State".
    return parse_connections(output_or(id, "ss -tunap 2>/dev/null | grep -v 'State'", ""));
}

}  // namespace k5
