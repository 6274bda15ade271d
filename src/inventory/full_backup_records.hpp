#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_decode.hpp"
#include "inventory/exported_server.hpp"

namespace k5 {

// One entry of "server_connections.json": the stored server with its credentials in clear.
struct UnencryptedServerExport {
    ExportedServer server;
    std::optional<SecretText> password;
    std::optional<SecretText> private_key;
    std::optional<SecretText> key_passphrase;  // the last key, when there is one
};

Json to_json(const UnencryptedServerExport& s);

template <>
struct JsonDecode<UnencryptedServerExport> {
    static UnencryptedServerExport decode(const Json& v);
};

// "settings.json" as it is read back: the four keys must be there, "folders" an array; the other three may
// hold anything. The folder elements are kept as given and restored as far as they are usable.
struct AppSettingsExport {
    Json theme;
    Json editor;
    Json external_editor;
    std::vector<Json> folders;
};

template <>
struct JsonDecode<AppSettingsExport> {
    static AppSettingsExport decode(const Json& v);
};

// What a restore does with an entry named like a server the profile holds already: leave it out, write it
// over that server (which keeps its id), or add it under the next free name "{name} ({n})".
enum class ConflictChoice { Skip, Replace, KeepBoth };

// By the entry's id in the backup; an entry without a choice is kept beside the present one.
using ConflictChoices = std::map<std::string, ConflictChoice>;

// "skip", "replace" or "keepBoth".
template <>
struct JsonDecode<ConflictChoice> {
    static ConflictChoice decode(const Json& v);
};

}  // namespace k5
