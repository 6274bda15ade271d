/*
 * Reads PuTTY sessions from one session file or from a registry export, gathering each session's
 * settings into a name-to-value map that add_session turns into an ImportedHost. Session names are
 * unescaped from %XX and read as UTF-8 or Windows-1252. Sessions of other protocols and sessions
 * that reach their host through a proxy are left out with warnings, and the Default Settings
 * template is skipped silently. The registry reader collects the current session's settings while
 * it walks the key lines and hands them over whenever a new key starts, and once more at the end.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "inventory/import_formats.hpp"

namespace k5 {

namespace {

using Settings = std::map<std::string, std::string>;

std::string setting(const Settings& s, const char* key) {
    auto it = s.find(key);
    // A missing key reads as empty, so the checks below treat absent and empty alike.
    return it == s.end() ? std::string() : it->second;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// PuTTY escapes a session's name with %XX wherever it is stored, its bytes in the Windows code page.
std::string unescape_session_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Needs two hex digits after "%": "My%20Server" gives "My Server", while "%2" at the end
        // or "%zz" stays as written.
        if (name[i] == '%' && i + 2 < name.size() && hex_digit(name[i + 1]) >= 0 && hex_digit(name[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(name[i + 1]) * 16 + hex_digit(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    // The unescaped bytes may be in the Windows code page, so they are taken as UTF-8 only when
    // valid.
    return utf8_or_windows_1252(out);
}

// PuTTY's ProxyMethod: how the session reaches its host when it is not 0 (direct).
std::string proxy_route(const Settings& s, const std::string& method) {
    // The command and host are cut to 200 bytes and the port to 10, which bounds the warning; a
    // method missing from the table, say 7, reads "through the proxy of kind 7 gw:1080".
    if (method == "5") return "through the local command \"" + setting(s, "ProxyTelnetCommand").substr(0, 200) + "\"";
    static const std::map<std::string, std::string> kinds = {
        {"1", "SOCKS 4 proxy"}, {"2", "SOCKS 5 proxy"}, {"3", "HTTP proxy"}, {"4", "Telnet proxy"}, {"6", "SSH proxy"}};
    auto kind = kinds.find(method);
    return "through the " + (kind == kinds.end() ? "proxy of kind " + method.substr(0, 20) : kind->second) + " " +
           setting(s, "ProxyHost").substr(0, 200) + ":" + setting(s, "ProxyPort").substr(0, 10);
}

void add_session(ImportedHosts& out, const std::string& name, const Settings& s) {
    auto get = [&](const char* key) { return setting(s, key); };
    if (name == "Default Settings") return;  // PuTTY's template, not a session
    std::string protocol = get("Protocol");
    // A session without a Protocol setting is taken as SSH.
    if (!protocol.empty() && protocol != "ssh") {
        out.warnings.push_back("\"" + name + "\" is a " + protocol + " session and is left out");
        return;
    }
    if (std::string method = get("ProxyMethod"); !method.empty() && method != "0") {
        // Method 5 runs a local command, so its warning says "run"; every other method says
        // "kept".
        leave_out_proxied(out, name, proxy_route(s, method), method == "5" ? "run" : "kept");
        return;
    }
    ImportedHost h;
    h.name = name;
    h.host = get("HostName");
    h.user = get("UserName");
    // The last "@" splits, so "a@b@host" gives user "a@b" and host "host"; a UserName that is set
    // wins over the user part, but the host part is still cut off.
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
    // A .ppk file is still kept as the key file, with a warning telling how to convert it.
    if (std::string key = get("PublicKeyFile"); !key.empty()) {
        // libssh reads OpenSSH keys only.
        if (key.ends_with(".ppk"))
            out.warnings.push_back("\"" + name + "\" logs in with a PuTTY key; convert " + key +
                                   " with \"puttygen KEY -O private-openssh -o NEW\" and choose the new file");
        h.key_file = key;
    }
    // Only "1" turns forwarding on; any other value or none leaves it off.
    h.agent_forwarding = get("AgentFwd") == "1";
    h.x11_forwarding = get("X11Forward") == "1";
    keep_host(out, std::move(h));
}

}  // namespace

ImportedHosts parse_putty_session_file(std::string_view file_name, std::string_view text) {
    Settings s;
    // Each line splits at its first "=", lines without one are ignored, and a key given twice
    // keeps its last value; key and value are not trimmed beyond the whole line.
    for (std::string_view line : trimmed_lines(text)) {
        if (auto eq = line.find('='); eq != std::string_view::npos)
            s[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    ImportedHosts out;
    // The session's name comes from the file name, not from the text.
    add_session(out, unescape_session_name(file_name), s);
    return out;
}

namespace {

// The path is searched for anywhere in a key line, whatever root comes before it.
constexpr std::string_view kSessionsKey = "\\Software\\SimonTatham\\PuTTY\\Sessions\\";

// A registry value: "text" with \\ and \" escaped, or dword:<8 hex digits>; other kinds (hex:...) read as
// empty. None when the value is cut short or damaged.
std::optional<std::string> registry_value(std::string_view v) {
    if (v.starts_with("dword:")) {
        v.remove_prefix(6);
        if (v.size() != 8 || !std::all_of(v.begin(), v.end(), [](char c) { return hex_digit(c) >= 0; }))
            return std::nullopt;
        // Exactly eight hex digits fit in unsigned long, so strtoul cannot overflow here;
        // "dword:0000ffff" gives "65535".
        return std::to_string(std::strtoul(std::string(v).c_str(), nullptr, 16));
    }
    // Binary and other hex kinds read as empty rather than failing, so the session keeps its other
    // settings.
    if (v.starts_with("hex")) return std::string();
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        // A backslash takes the next character as it is, so the quoted file text "C:\\Keys" gives
        // C:\Keys; the bound keeps a backslash just before the closing quote as a plain character.
        if (v[i] == '\\' && i + 2 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

// The session a key line ("[HKEY_...\\Sessions\\Name]") opens; empty for any other key.
std::string session_of_key(std::string_view line) {
    std::size_t at = line.find(kSessionsKey);
    std::string_view rest = at == std::string_view::npos ? "" : line.substr(at + kSessionsKey.size());
    // Only keys directly under Sessions count: "[...\Sessions\Web]" opens Web, while the Sessions
    // key itself and deeper keys such as "[...\Sessions\Web\Sub]" give empty.
    bool session = rest.size() > 1 && rest.back() == ']' && rest.find('\\') == std::string_view::npos;
    return session ? unescape_session_name(rest.substr(0, rest.size() - 1)) : "";
}

bool is_registry_header(std::string_view line) {
    return line == "Windows Registry Editor Version 5.00" || line == "REGEDIT4";
}

}  // namespace

ImportedHosts parse_putty_registry(std::string_view text) {
    ImportedHosts out;
    auto lines = trimmed_lines(text);
    // The first line must be a regedit header, or nothing is read.
    if (lines.empty() || !is_registry_header(lines[0])) {
        out.warnings.push_back("The file is not a registry export");
        return out;
    }
    std::string session;  // empty while outside a session's key
    Settings s;
    // Hands the gathered settings to add_session only for a session key, and clears them for the
    // next key either way.
    auto flush = [&] {
        if (!session.empty()) add_session(out, session, s);
        s.clear();
    };
    bool continued = false;  // the line before ended in "\\": this one goes on with its value
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        bool continues = line.ends_with('\\');
        // Lines that go on from one ending in a backslash belong to a value split over lines, as
        // long hex values are; they are skipped, while that value's first line reads as empty for
        // hex kinds.
        if (continued || line.empty() || line.starts_with(";")) {
            continued = continues;
            continue;
        }
        continued = continues;
        // The name ends at the first quote followed by "=", so the value starts two characters
        // later.
        std::size_t eq = line.find("\"=");
        std::optional<std::string> value;
        if (line.starts_with("[") && line.ends_with("]")) {
            // The previous key's settings are handed over before the new key replaces the session
            // name.
            flush();
            session = session_of_key(line);
            continue;
        }
        if (line.starts_with("\"") && eq != std::string_view::npos && (value = registry_value(line.substr(eq + 2)))) {
            // Values under keys that are not sessions are read but dropped.
            if (!session.empty()) s[std::string(line.substr(1, eq - 1))] = *value;
            continue;
        }
        // Any other line ends the read; sessions handed over before it stay in the result.
        out.warnings.push_back("The file is cut short or damaged at line " + std::to_string(n + 1) +
                               "; the rest is left out");
        return out;  // the session it was in is left out too
    }
    // The last session is handed over only when the file reads to its end.
    flush();
    return out;
}

}  // namespace k5
