/*
 * Reads one Remmina profile: remmina_section gathers the keys of its [remmina] section,
 * host_and_port splits the server text, and parse_remmina_profile builds at most one host from
 * them, or returns a warning for another protocol or a bad port.
 */
#include <map>

#include "inventory/import_formats.hpp"

namespace k5 {

namespace {

std::map<std::string, std::string> remmina_section(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool inside = false;
    for (std::string_view line : trimmed_lines(text)) {
        if (line.starts_with("[")) {
            // Only keys under [remmina] count; other sections are ignored and a key given twice
            // keeps its last value.
            inside = line == "[remmina]";
        } else if (std::size_t eq = line.find('='); inside && eq != std::string_view::npos) {
            keys[std::string(trimmed(line.substr(0, eq)))] = std::string(trimmed(line.substr(eq + 1)));
        }
    }
    return keys;
}

// "host", "host:port" or "[v6 address]:port".
std::pair<std::string, std::string> host_and_port(const std::string& server) {
    if (server.starts_with("[")) {
        std::size_t close = server.find(']');
        // Examples: "[fd00::1]:2222" gives fd00::1 and 2222; "[fd00::1" without its closing
        // bracket is kept whole with no port; text after "]" that does not start with ":" gives no
        // port.
        if (close == std::string::npos) return {server, ""};
        std::string rest = server.substr(close + 1);
        return {server.substr(1, close - 1), rest.starts_with(":") ? rest.substr(1) : ""};
    }
    std::size_t colon = server.find(':');
    // More than one colon means a bare IPv6 address with no port, so "fd00::1" is kept whole,
    // while "srv:2200" splits.
    if (colon == std::string::npos || server.find(':', colon + 1) != std::string::npos) return {server, ""};
    return {server.substr(0, colon), server.substr(colon + 1)};
}

}  // namespace

ImportedHosts parse_remmina_profile(std::string_view text) {
    ImportedHosts out;
    auto keys = remmina_section(text);
    auto get = [&](const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    ImportedHost h;
    h.name = get("name");
    // The protocol must read exactly "SSH".
    if (get("protocol") != "SSH") {
        out.warnings.push_back("\"" + h.name + "\" is not an SSH connection and is left out");
        return out;
    }
    // server wins and ssh_server is used only when server is empty; username and ssh_username are
    // chosen the same way.
    auto [host, port] = host_and_port(get("server").empty() ? get("ssh_server") : get("server"));
    h.host = host;
    h.user = get("username").empty() ? get("ssh_username") : get("username");
    h.folder = split_folder_path(get("group"), "/");
    // Without a port in the server text the default 22 stays.
    if (!port.empty()) {
        auto p = parse_port(port);
        if (!p) {
            out.warnings.push_back("\"" + h.name + "\" has port " + port + ", which is not a port; it is left out");
            return out;
        }
        h.port = *p;
    }
    // Remmina keeps the key file even when another login is chosen; 1 is "SSH identity file".
    if (get("ssh_auth") == "1" && !get("ssh_privatekey").empty()) h.key_file = get("ssh_privatekey");
    keep_host(out, std::move(h));
    return out;
}

}  // namespace k5
