#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// One concrete host of an OpenSSH client config (~/.ssh/config), with the settings that apply to it.
struct SshConfigHost {
    std::string alias;      // the name after "Host"
    std::string host_name;  // HostName, else the alias
    std::optional<std::string> user;
    std::uint16_t port = 22;
    std::optional<std::string> identity_file;  // the first IdentityFile, "~" expanded
    std::optional<std::string> proxy_jump;     // as written; "none" gives none
    std::optional<std::uint32_t> server_alive_interval;
};

struct SshConfig {
    std::vector<SshConfigHost> hosts;   // in the file's order; wildcard and negated patterns are not hosts
    std::vector<std::string> warnings;  // what was not followed (Include, Match, unreadable values)
};

// Reads the subset of ssh_config(5) that describes hosts: Host blocks (several patterns per line; "*",
// "?" and "!" patterns apply their settings to the hosts they match, first value wins as in OpenSSH),
// HostName (with %h), User, Port, IdentityFile, ProxyJump, ServerAliveInterval. Keywords are
// case-insensitive; arguments follow whitespace or "=", may be quoted, and "#" starts a comment.
// Include and Match are not followed (a warning each; a Match block's settings are skipped).
SshConfig parse_ssh_config(std::string_view text);

// Splits a ProxyJump value into its hops, first hop first: "[user@]host[:port]" each, comma-separated.
struct SshJumpHop {
    std::optional<std::string> user;
    std::string host;
    std::optional<std::uint16_t> port;
};
std::vector<SshJumpHop> split_proxy_jump(std::string_view value);

}  // namespace k5
