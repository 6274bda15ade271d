#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_decode.hpp"
#include "inventory/exported_server.hpp"

namespace k5 {

// One server in a servers backup: the row as stored, ciphertexts byte for byte.
struct ServerBackup {
    ExportedServer server;
    std::optional<std::vector<std::uint8_t>> encrypted_password;
    std::optional<std::vector<std::uint8_t>> encrypted_private_key;
    std::optional<std::vector<std::uint8_t>> encrypted_key_passphrase;  // the last key, when there is one
};

// The servers backup document; every key is required when it is read.
struct BackupFile {
    std::string version;
    std::string app_version;
    std::string exported_at;
    std::uint64_t server_count = 0;
    std::vector<ServerBackup> servers;
};

struct ImportResult {
    bool success = true;
    std::uint64_t imported_count = 0;
    std::uint64_t failed_count = 0;
    std::vector<std::string> errors;
};

// A missing credential leaves its key out; it is never written as null.
Json to_json(const ServerBackup& s);
Json to_json(const BackupFile& b);
Json to_json(const ImportResult& r);

template <>
struct JsonDecode<ServerBackup> {
    static ServerBackup decode(const Json& v);
};
template <>
struct JsonDecode<BackupFile> {
    static BackupFile decode(const Json& v);
};

}  // namespace k5
