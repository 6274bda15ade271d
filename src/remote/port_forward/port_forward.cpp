/*
 * Converts forward definitions to and from the camelCase JSON the page uses. to_json writes the
 * saved and runtime fields of one forward; decode reads only the seven settable ones, each
 * required.
 */
#include "remote/port_forward/port_forward.hpp"

namespace k5 {

Json to_json(const PortForward& f) {
    Json j = Json::object();
    j["id"] = f.id;
    j["name"] = f.input.name;
    j["type"] = f.input.type;
    j["localPort"] = f.input.local_port;
    j["remoteHost"] = f.input.remote_host;
    j["remotePort"] = f.input.remote_port;
    j["status"] = f.status;
    j["autoStart"] = f.input.auto_start;
    j["autoReconnect"] = f.input.auto_reconnect;
    j["bytesTransferred"] = f.bytes_transferred;
    // A forward with no error still gets the key, with an explicit null.
    j["errorMessage"] = f.error_message ? Json(*f.error_message) : Json(nullptr);
    j["createdAt"] = f.created_at;
    j["serverId"] = f.server_id;
    return j;
}

PortForwardInput JsonDecode<PortForwardInput>::decode(const Json& v) {
    // 7 is the number of keys read below.
    RecordReader r(v, "PortForwardInput", 7);
    PortForwardInput in;
    in.name = r.required<std::string>("name");
    in.type = r.required<std::string>("type");
    in.local_port = r.required<std::uint16_t>("localPort");
    in.remote_host = r.required<std::string>("remoteHost");
    in.remote_port = r.required<std::uint16_t>("remotePort");
    in.auto_start = r.required<bool>("autoStart");
    in.auto_reconnect = r.required<bool>("autoReconnect");
    return in;
}

}  // namespace k5
