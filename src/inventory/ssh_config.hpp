#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// One host of an OpenSSH client config (~/.ssh/config), with the settings `ssh -G` gives it.
struct SshConfigHost {
    std::string alias;                // the name after "Host" (or the name resolved)
    std::string host_name;            // HostName with %h, else the alias
    std::optional<std::string> user;  // none: the local user
    std::uint16_t port = 22;
    std::optional<std::string> identity_file;  // the first IdentityFile, "~" and tokens expanded
    std::optional<std::string> proxy_jump;     // as written; "none" gives none
    std::optional<std::string> proxy_command;  // as written; "none" gives none
    std::optional<std::uint32_t> server_alive_interval;
    std::optional<std::uint32_t> server_alive_count_max;
    bool forward_agent = false;        // ForwardAgent yes
    bool forward_x11 = false;          // ForwardX11 yes
    bool forward_x11_trusted = false;  // ForwardX11Trusted yes, as written (Debian's ssh defaults it to yes)
};

// Where a config is read: relative Include paths live in `ssh_dir`; `local_user` is the name `Match user`
// and `Match localuser` see when no User is set.
struct SshConfigPlace {
    std::filesystem::path ssh_dir;
    std::string local_user;
};

namespace ssh_config_detail {
struct Rules;
}

// A config read as `ssh -G` reads it. Host blocks (several patterns, "*", "?", "!"), Match blocks (host,
// originalhost, user, localuser, all; "!" before a criterion), and Include (globs, "~", relative to the
// ssh directory, conditional inside a block, 16 levels deep) are followed; the first value of a keyword
// wins. `Match exec` is never run: its block is skipped with a warning, as are criteria we do not evaluate.
// Keywords are case-insensitive; arguments follow whitespace or "=", may be quoted, and "#" starts a comment.
struct SshConfig {
    std::vector<SshConfigHost> hosts;   // one per concrete Host pattern, in the file's order
    std::vector<std::string> warnings;  // what was not followed, and why

    // The settings of any name, as `ssh -G [-l user] [-p port] name` gives them.
    SshConfigHost resolve(std::string_view name, const std::optional<std::string>& user = std::nullopt,
                          std::optional<std::uint16_t> port = std::nullopt) const;

    std::shared_ptr<const ssh_config_detail::Rules> rules;
};

// Reads `text` (the file `name`, for warnings) with the files it includes. Resolution of every host costs
// the blocks naming it plus the pattern and Match blocks, never the whole file: 100,000 aliases read fast.
SshConfig parse_ssh_config(std::string_view text, const SshConfigPlace& place = {}, const std::string& name = "");
// Reads the file; throws FileReadError when it cannot be read.
SshConfig read_ssh_config_file(const std::filesystem::path& file, const SshConfigPlace& place);

// Splits a ProxyJump value into its hops, first hop first: "[user@]host[:port]" each, comma-separated.
struct SshJumpHop {
    std::optional<std::string> user;
    std::string host;
    std::optional<std::uint16_t> port;
};
std::vector<SshJumpHop> split_proxy_jump(std::string_view value);

// The way to a host, itself first, then each jump host it goes through (as OpenSSH runs "ProxyJump a,b":
// b is reached through a, and a by its own route). `refusal` says why the host cannot be saved: a
// ProxyCommand on the way, or a route too long or in a circle.
struct SshRoute {
    std::vector<SshConfigHost> hops;
    std::optional<std::string> refusal;
};
SshRoute ssh_route(const SshConfig& config, const SshConfigHost& host);

}  // namespace k5
