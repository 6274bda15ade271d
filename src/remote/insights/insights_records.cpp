/*
 * Turns each insight record into JSON with fixed key names, one to_json overload per record type.
 * Lists become arrays of small objects, and an empty list gives an empty array rather than a
 * missing key. The OS family goes through a private name table, and only the Other family adds its
 * free text under "value". Nested Usage records are flattened into prefixed keys instead of nested
 * objects.
 */
#include "remote/insights/insights_records.hpp"

namespace k5 {

namespace {
// Unsupported falls out of the switch to the shared return below, so any value not matched by a
// case also prints as "Unsupported".
const char* kind_name(OsType::Kind kind) {
    switch (kind) {
        case OsType::Kind::Ubuntu:
            return "Ubuntu";
        case OsType::Kind::Debian:
            return "Debian";
        case OsType::Kind::Fedora:
            return "Fedora";
        case OsType::Kind::CentOS:
            return "CentOS";
        case OsType::Kind::RedHat:
            return "RedHat";
        case OsType::Kind::Arch:
            return "Arch";
        case OsType::Kind::Other:
            return "Other";
        case OsType::Kind::Unsupported:
            break;
    }
    return "Unsupported";
}
}  // namespace

Json to_json(const OsType& os) {
    Json out = {{"type", kind_name(os.kind)}};
    // Only Other carries text, so every other family gives just {"type": ...}; for example
    // OsType::other("text") gives {"type":"Other","value":"text"}.
    if (os.kind == OsType::Kind::Other) out["value"] = os.value;
    return out;
}

Json to_json(const SystemInfo& i) {
    // Built as an explicit array, so a host with no interfaces still gets "network_interfaces": []
    // rather than null.
    Json interfaces = Json::array();
    for (const auto& n : i.network_interfaces)
        interfaces.push_back({{"name", n.name}, {"ip_address", n.ip_address}, {"cidr", n.cidr}});
    return {{"os_version", i.os_version},
            {"cpu_model", i.cpu_model},
            {"cpu_count", i.cpu_count},
            {"total_memory", i.total_memory},
            {"total_swap", i.total_swap},
            {"kernel_name", i.kernel_name},
            {"kernel_release", i.kernel_release},
            {"kernel_version", i.kernel_version},
            {"architecture", i.architecture},
            {"hostname", i.hostname},
            {"uptime", i.uptime},
            {"boot_time", i.boot_time},
            {"logged_in_user", i.logged_in_user},
            {"user_group", i.user_group},
            {"network_interfaces", std::move(interfaces)}};
}

Json to_json(const CurrentMetrics& m) {
    // The memory and swap Usage records are spread into flat keys; for example m.memory.used
    // becomes "memory_used" and m.swap.percent becomes "swap_percent".
    return {{"cpu_percent", m.cpu_percent},
            {"memory_percent", m.memory.percent},
            {"memory_used", m.memory.used},
            {"memory_total", m.memory.total},
            {"swap_percent", m.swap.percent},
            {"swap_used", m.swap.used},
            {"swap_total", m.swap.total},
            {"network_in_rate", m.network_in_rate},
            {"network_out_rate", m.network_out_rate}};
}

Json to_json(const std::vector<Service>& services) {
    // Starts as an explicit array so an empty service list serializes as [] and not as null.
    Json out = Json::array();
    for (const auto& s : services)
        out.push_back({{"name", s.name},
                       {"load_state", s.load_state},
                       {"active_state", s.active_state},
                       {"sub_state", s.sub_state},
                       {"description", s.description}});
    return out;
}

Json to_json(const std::vector<NetworkConnection>& connections) {
    // Same shape as the service list: one object per connection, [] when there are none.
    Json out = Json::array();
    for (const auto& c : connections)
        out.push_back({{"protocol", c.protocol},
                       {"local_address", c.local_address},
                       {"remote_address", c.remote_address},
                       {"state", c.state},
                       {"process", c.process}});
    return out;
}

}  // namespace k5
