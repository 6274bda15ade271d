#pragma once
// Remote insights: facts about a host read by running short command lines over a session the user opened
// with "ssh_connect". Every call works afresh on exec channels of that session's connection; nothing is
// cached and the collector has no lock. The session map's lock is held only to find the connection, never
// while a command runs, so a slow command does not hold up connecting or disconnecting.
// Each operation runs its command lines one after another; any number of operations may run at once.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "remote/insights/insights_records.hpp"
#include "remote/insights/remote_command.hpp"
#include "remote/insights/status_sample.hpp"

namespace k5 {

class SSHManager;

inline constexpr const char* kNoServiceManager = "Service manager unavailable: systemd is not running on this host";

struct InsightsLimits {
    RemoteCommandLimits query;  // every reading command
    // A service action waits for systemctl, which may wait for the unit (90 s by default).
    RemoteCommandLimits service_action{std::chrono::milliseconds(150'000)};
    // The status strip asks again every few seconds: a host that takes longer is better left.
    RemoteCommandLimits status{std::chrono::milliseconds(10'000), 1u << 20};
};

class InsightsCollector {
public:
    explicit InsightsCollector(std::shared_ptr<SSHManager> ssh_manager, InsightsLimits limits = {});

    // The command's merged output as strict UTF-8. Throws AppError NotFound "SSH session not found: {}",
    // SSH as run_remote_command, or SSH "Failed to parse command output: {}".
    std::string execute_remote_command(const std::string& session_id, const std::string& line) const;

    // Never throw for a remote reason: what cannot be read takes its default.
    OsType check_os_support(const std::string& session_id) const;
    SystemInfo get_system_info(const std::string& session_id) const;
    CurrentMetrics get_current_metrics(const std::string& session_id) const;
    std::vector<NetworkConnection> list_network_connections(const std::string& session_id) const;

    // One command line (kStatusSampleCommand). Throws as execute_remote_command, or status_sample_from's
    // "Status unavailable: {reason}".
    StatusSample get_status_sample(const std::string& session_id) const;

    // Pass execute_remote_command's errors on; a host where systemd is not the running service manager
    // throws AppError NotFound kNoServiceManager.
    std::vector<Service> list_services(const std::string& session_id) const;
    // Checks the request first (check_service_request), then runs "sudo systemctl {action} -- {name}".
    // A non-zero exit throws AppError SSH carrying the command's output.
    void execute_service_action(const std::string& session_id, const std::string& action,
                                const std::string& service_name) const;

private:
    RemoteCommandOutput run(const std::string& session_id, const std::string& line, const RemoteCommandLimits& limits,
                            bool wait_for_exit) const;
    // The output, or `fallback` when the command cannot be run.
    std::string output_or(const std::string& session_id, const std::string& line, const std::string& fallback) const;

    std::shared_ptr<SSHManager> ssh_manager_;
    InsightsLimits limits_;
};

}  // namespace k5
