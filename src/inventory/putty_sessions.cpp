#include <cstdlib>
#include <map>

#include "inventory/import_formats.hpp"

namespace k5 {

namespace {

using Settings = std::map<std::string, std::string>;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// PuTTY escapes a session's name with %XX wherever it is stored.
std::string unescape_session_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && hex_digit(name[i + 1]) >= 0 && hex_digit(name[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(name[i + 1]) * 16 + hex_digit(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

void add_session(ImportedHosts& out, const std::string& name, const Settings& s) {
    auto get = [&](const char* key) {
        auto it = s.find(key);
        return it == s.end() ? std::string() : it->second;
    };
    if (name == "Default Settings") return;  // PuTTY's template, not a session
    std::string protocol = get("Protocol");
    if (!protocol.empty() && protocol != "ssh") {
        out.warnings.push_back("\"" + name + "\" is a " + protocol + " session and is left out");
        return;
    }
    ImportedHost h;
    h.name = name;
    h.host = get("HostName");
    h.user = get("UserName");
    if (auto at = h.host.rfind('@'); at != std::string::npos) {  // PuTTY takes "user@host" too
        if (h.user.empty()) h.user = h.host.substr(0, at);
        h.host.erase(0, at + 1);
    }
    if (std::string port = get("PortNumber"); !port.empty()) {
        auto p = parse_port(port);
        if (!p) {
            out.warnings.push_back("\"" + name + "\" has port " + port + ", which is not a port; it is left out");
            return;
        }
        h.port = *p;
    }
    if (std::string key = get("PublicKeyFile"); !key.empty()) {
        // libssh reads OpenSSH keys only.
        if (key.ends_with(".ppk"))
            out.warnings.push_back("\"" + name + "\" logs in with a PuTTY key; convert " + key +
                                   " with \"puttygen KEY -O private-openssh -o NEW\" and choose the new file");
        h.key_file = key;
    }
    h.agent_forwarding = get("AgentFwd") == "1";
    h.x11_forwarding = get("X11Forward") == "1";
    keep_host(out, std::move(h));
}

}  // namespace

ImportedHosts parse_putty_session_file(std::string_view file_name, std::string_view text) {
    Settings s;
    for (std::string_view line : trimmed_lines(text)) {
        if (auto eq = line.find('='); eq != std::string_view::npos)
            s[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    ImportedHosts out;
    add_session(out, unescape_session_name(file_name), s);
    return out;
}

namespace {

constexpr std::string_view kSessionsKey = "\\Software\\SimonTatham\\PuTTY\\Sessions\\";

// A registry value: "text" with \\ and \" escaped, or dword:<hex>.
std::string registry_value(std::string_view v) {
    if (v.starts_with("dword:")) {
        unsigned long n = std::strtoul(std::string(v.substr(6)).c_str(), nullptr, 16);
        return std::to_string(n);
    }
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return {};
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == '\\' && i + 2 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

}  // namespace

ImportedHosts parse_putty_registry(std::string_view text) {
    ImportedHosts out;
    std::string session;  // empty while outside a session's key
    bool in_session = false;
    Settings s;
    auto flush = [&] {
        if (in_session) add_session(out, session, s);
        s.clear();
    };
    for (std::string_view line : trimmed_lines(text)) {
        if (line.starts_with("[")) {
            flush();
            std::size_t at = line.find(kSessionsKey);
            std::string_view rest = at == std::string_view::npos ? "" : line.substr(at + kSessionsKey.size());
            in_session = rest.size() > 1 && rest.back() == ']' && rest.find('\\') == std::string_view::npos;
            session = in_session ? unescape_session_name(rest.substr(0, rest.size() - 1)) : "";
        } else if (in_session && line.starts_with("\"")) {
            std::size_t eq = line.find("\"=");
            if (eq != std::string_view::npos)
                s[std::string(line.substr(1, eq - 1))] = registry_value(line.substr(eq + 2));
        }
    }
    flush();
    return out;
}

}  // namespace k5
