#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_decode.hpp"

namespace k5 {

// The settable part of a forward definition.
struct PortForwardInput {
    std::string name;
    std::string type;  // "local-to-remote", "remote-to-local", "dynamic"; others are refused only at start
    std::uint16_t local_port = 0;
    std::string remote_host;
    std::uint16_t remote_port = 0;
    bool auto_start = false;      // the page starts it when the server connects
    bool auto_reconnect = false;  // kept and shown only
};

// One forward definition with its state, as listed.
struct PortForward {
    std::string id;
    PortForwardInput input;
    std::string status = "stopped";  // "stopped", "active" or "error"
    std::uint64_t bytes_transferred = 0;
    std::optional<std::string> error_message;  // the last failed start's text
    std::string created_at;                    // RFC 3339, UTC
    std::string server_id;
};

// The 13 keys in their fixed order.
Json to_json(const PortForward& f);

template <>
struct JsonDecode<PortForwardInput> {
    static PortForwardInput decode(const Json& v);
};

}  // namespace k5
