/*
 * Exports and imports the plain server list. Export writes only the name, host, port, user and
 * auth kind of each server under "servers", with version "1.0". Import parses the whole text and
 * turns every element into a ServerInput before returning, so one bad element aborts the import
 * with a PlainError before anything is created. create_servers then inserts all the inputs on one
 * transaction connection. Imported entries always become SSH servers with passive mode on, placed
 * in the given folder.
 */
#include "inventory/server_list.hpp"

#include "core/app_error.hpp"

namespace k5 {

std::string server_list_document(const std::vector<Server>& servers) {
    Json list = Json::array();
    for (const auto& s : servers) {
        Json o = Json::object();
        o["authType"] = as_str(s.auth_type);
        o["host"] = s.host;
        o["name"] = s.name;
        o["port"] = s.port;
        o["username"] = s.username;
        list.push_back(std::move(o));
    }
    Json doc = Json::object();
    doc["servers"] = std::move(list);
    // The version is written here, but parse_server_list never reads it.
    doc["version"] = "1.0";
    return json_text(doc, 2);
}

namespace {

// Returns null for a non-object element, a missing key or a non-string value, so the caller
// reports all three cases as missing.
const Json* text_member(const Json& element, const char* key) {
    if (!element.is_object()) return nullptr;
    auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return nullptr;
    return &*it;
}

std::optional<std::uint16_t> port_member(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    auto it = element.find("port");
    if (it == element.end()) return std::nullopt;
    // A JSON integer may be stored as unsigned or signed; both are range-checked before narrowing.
    // For example, 22 passes, while -1 or 70000 gives none and is reported as missing 'port'. A
    // float such as 22.0 fits neither branch and is refused.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 65535) return it->get<std::uint16_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() <= 65535)
        return static_cast<std::uint16_t>(it->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

std::vector<ServerInput> parse_server_list(const std::string& json_data,
                                           const std::optional<std::string>& target_folder_id) {
    Json doc;
    try {
        doc = Json::parse(json_data);
    } catch (const Json::exception& e) {
        throw PlainError(std::string("Invalid JSON format: ") + e.what());
    }
    // Anything other than an object holding a "servers" array is refused; an empty array gives an
    // empty result.
    if (!doc.is_object() || !doc.contains("servers") || !doc["servers"].is_array())
        throw PlainError("Invalid format: missing 'servers' array");

    std::vector<ServerInput> inputs;
    for (const Json& element : doc["servers"]) {
        auto require_text = [&](const char* key) {
            const Json* v = text_member(element, key);
            if (!v) throw PlainError(std::string("Invalid server: missing '") + key + "'");
            return v->get<std::string>();
        };
        ServerInput in;
        in.name = require_text("name");
        in.host = require_text("host");
        auto port = port_member(element);
        if (!port) throw PlainError("Invalid server: missing 'port'");
        in.port = *port;
        in.username = require_text("username");
        std::string auth = require_text("authType");
        auto auth_type = parse_auth_type(auth);
        // authType must match the JSON spelling exactly: "privateKey" is accepted, "PrivateKey" is
        // refused.
        if (!auth_type) throw PlainError("Invalid authType: " + auth);
        in.auth_type = *auth_type;
        in.protocol = "ssh";
        in.use_passive_mode = true;
        in.folder_id = target_folder_id;
        inputs.push_back(std::move(in));
    }
    return inputs;
}

std::vector<Server> create_servers(const ServerManager& manager, const std::vector<ServerInput>& inputs) {
    // Uses create_server_on rather than create_server, so every insert runs on the transaction's
    // connection tx instead of a fresh connection from the pool.
    return manager.pool()->transaction([&](db::Connection& tx) {
        std::vector<Server> created;
        for (const auto& in : inputs) created.push_back(manager.create_server_on(tx, in));
        return created;
    });
}

}  // namespace k5
