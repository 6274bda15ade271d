#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_decode.hpp"
#include "inventory/server.hpp"

namespace k5 {

// A stored server as both backup formats carry it, credentials aside: the columns as they stand, the
// auth_type and protocol texts unchecked.
struct ExportedServer {
    std::string id;
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    std::string auth_type;
    std::string protocol;
    std::optional<bool> use_passive_mode;
    std::optional<std::string> folder_id;
    std::string created_at;
    std::string updated_at;
    SshLoginSettings login;                // after "updatedAt"; a backup written before them gives the defaults
    Marks marks;                           // after the login settings; none in an older backup
    std::optional<SerialSettings> serial;  // "serial", a serial line's only

    static ExportedServer from(const ServerRow& row);

    // The formats put the credentials between "usePassiveMode" and "folderId": the keys before them, then after.
    void write_leading(Json& j) const;
    void write_trailing(Json& j) const;
    void read_leading(RecordReader& r);
    void read_trailing(RecordReader& r);
};

}  // namespace k5
