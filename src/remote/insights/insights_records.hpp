/*
 * Plain records for what the insights code learns about a host: its OS family, fixed system facts,
 * current usage, services and network connections. The records hold data only, apart from OsType's
 * factory and its comparison. Parsing code fills them, and the to_json overloads declared at the
 * end turn each of them into the JSON the page receives.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace k5 {

// The operating-system family of a host. Only Other carries a value.
struct OsType {
    enum class Kind { Ubuntu, Debian, Fedora, CentOS, RedHat, Arch, Other, Unsupported };
    // A default-constructed OsType is Unsupported with an empty value.
    Kind kind = Kind::Unsupported;
    std::string value;  // Other only

    // The only shortcut that fills value. Other kinds are built by aggregate initialization, so
    // their value stays empty unless set by hand.
    static OsType other(std::string value) { return {Kind::Other, std::move(value)}; }
    // The defaulted comparison is member by member, so two Other results differ when their text
    // differs, even though the kind is the same.
    bool operator==(const OsType&) const = default;
};

struct NetworkInterface {
    std::string name;
    std::string ip_address;  // without the prefix length
    std::string cidr;        // address "/" prefix length, as the host printed it
};

struct SystemInfo {
    // Text fields start as "N/A", so a probe that yields nothing still shows something. The
    // exceptions are total_memory and total_swap, which start empty, and cpu_count, which starts
    // at 0.
    std::string os_version = "N/A";
    std::string cpu_model = "N/A";
    std::uint32_t cpu_count = 0;
    std::string total_memory;
    std::string total_swap;
    std::string kernel_name = "N/A";
    std::string kernel_release = "N/A";
    std::string kernel_version = "N/A";
    std::string architecture = "N/A";
    std::string hostname = "N/A";
    std::string uptime = "N/A";
    std::string boot_time = "N/A";
    std::string logged_in_user = "N/A";
    std::string user_group = "N/A";
    std::vector<NetworkInterface> network_interfaces;
};

// Used, total and their ratio in percent (0 when the total is 0).
struct Usage {
    std::uint64_t used = 0;
    std::uint64_t total = 0;
    // used / total * 100; for example used 3 and total 4 give 75.0.
    double percent = 0.0;
};

struct CurrentMetrics {
    double cpu_percent = 0.0;
    Usage memory;
    Usage swap;
    std::uint64_t network_in_rate = 0;
    std::uint64_t network_out_rate = 0;
};

struct Service {
    std::string name;
    std::string load_state;
    std::string active_state;
    std::string sub_state;
    std::string description;
};

struct NetworkConnection {
    std::string protocol;
    std::string local_address;
    std::string remote_address;
    std::string state;
    std::string process;
};

Json to_json(const OsType& os);
Json to_json(const SystemInfo& info);
Json to_json(const CurrentMetrics& metrics);
Json to_json(const std::vector<Service>& services);
Json to_json(const std::vector<NetworkConnection>& connections);

}  // namespace k5
