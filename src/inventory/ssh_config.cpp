#include "inventory/ssh_config.hpp"

#include <charconv>
#include <map>

#include "core/user_ssh_files.hpp"

namespace k5 {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Words of a line as OpenSSH splits them: quotes group, a backslash escapes a quote, a backslash or a
// blank; a word starting with "#" ends the line. The first word may end at "=".
std::vector<std::string> split_words(std::string_view line, bool& bad_quote) {
    std::vector<std::string> words;
    std::size_t i = 0;
    bad_quote = false;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        // Between the keyword and its first argument, one "=" may stand (with blanks around it).
        if (words.size() == 1 && i < line.size() && line[i] == '=') {
            ++i;
            while (i < line.size() && blank(line[i])) ++i;
        }
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        char quote = 0;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == quote || line[i + 1] == '\\')) {
                    word += line[++i];
                } else {
                    word += c;
                }
                continue;
            }
            if (blank(c)) break;
            if (words.empty() && c == '=') break;
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '\\' && i + 1 < line.size() &&
                       (line[i + 1] == '"' || line[i + 1] == '\'' || line[i + 1] == '\\' || blank(line[i + 1]))) {
                word += line[++i];
            } else {
                word += c;
            }
        }
        if (quote) bad_quote = true;
        words.push_back(std::move(word));
    }
    return words;
}

// OpenSSH's pattern match: "*" any run, "?" any one character; host names compare in lower case.
bool glob(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool concrete(std::string_view pattern) {
    return !pattern.empty() && pattern[0] != '!' && pattern.find_first_of("*?") == std::string_view::npos;
}

struct Block {
    std::vector<std::string> patterns;  // lower case; "*" for the lines before any Host
    std::vector<std::pair<std::string, std::vector<std::string>>> settings;  // keyword (lower case), arguments
};

bool block_matches(const Block& b, const std::string& alias) {
    bool hit = false;
    for (const auto& p : b.patterns) {
        if (!p.empty() && p[0] == '!') {
            if (glob(std::string_view(p).substr(1), alias)) return false;  // a negation rules the host out
        } else if (glob(p, alias)) {
            hit = true;
        }
    }
    return hit;
}

std::optional<std::uint32_t> number(const std::string& text, std::uint32_t max) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return std::nullopt;
    return v;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

SshConfig parse_ssh_config(std::string_view text) {
    SshConfig out;
    std::vector<Block> blocks(1);
    blocks[0].patterns = {"*"};
    std::vector<std::string> aliases;
    bool in_match = false;
    std::size_t line_no = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        bool bad_quote = false;
        auto words = split_words(line, bad_quote);
        if (words.empty()) continue;
        const std::string where = "line " + std::to_string(line_no);
        if (bad_quote) {
            out.warnings.push_back(where + ": a quote is not closed; the line is skipped");
            continue;
        }
        std::string keyword = lower(words[0]);
        words.erase(words.begin());
        if (keyword == "host") {
            in_match = false;
            Block b;
            for (const auto& w : words) {
                b.patterns.push_back(lower(w));
                if (concrete(w)) aliases.push_back(w);
            }
            blocks.push_back(std::move(b));
        } else if (keyword == "match") {
            in_match = true;
            out.warnings.push_back(where + ": Match blocks are not followed; their settings are skipped");
        } else if (keyword == "include") {
            out.warnings.push_back(where + ": Include is not followed");
        } else if (!in_match && !words.empty()) {
            blocks.back().settings.emplace_back(keyword, std::move(words));
        }
    }

    std::map<std::string, bool> seen;
    for (const auto& alias : aliases) {
        if (seen[lower(alias)]) continue;  // the first Host line naming it decides its place
        seen[lower(alias)] = true;
        std::map<std::string, std::vector<std::string>> values;  // first value wins
        for (const auto& b : blocks)
            if (block_matches(b, lower(alias)))
                for (const auto& [k, args] : b.settings) values.try_emplace(k, args);
        auto first = [&](const char* k) -> std::optional<std::string> {
            auto it = values.find(k);
            if (it == values.end() || it->second.empty()) return std::nullopt;
            return it->second[0];
        };
        SshConfigHost h;
        h.alias = alias;
        h.host_name = replace_all(first("hostname").value_or(alias), "%h", alias);
        h.user = first("user");
        if (auto p = first("port")) {
            auto n = number(*p, 65535);
            if (n && *n > 0)
                h.port = static_cast<std::uint16_t>(*n);
            else
                out.warnings.push_back(alias + ": Port " + *p + " is not a port number; 22 is used");
        }
        if (auto f = first("identityfile")) {
            std::string file = replace_all(replace_all(*f, "%h", h.host_name), "%%", "%");
            if (file.rfind("%d/", 0) == 0) file = "~/" + file.substr(3);
            h.identity_file = expand_home(file).string();
        }
        if (auto j = first("proxyjump"); j && lower(*j) != "none") h.proxy_jump = *j;
        if (auto a = first("serveraliveinterval")) h.server_alive_interval = number(*a, 86400);
        out.hosts.push_back(std::move(h));
    }
    return out;
}

std::vector<SshJumpHop> split_proxy_jump(std::string_view value) {
    std::vector<SshJumpHop> hops;
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string hop(value.substr(0, comma));
        value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        if (hop.rfind("ssh://", 0) == 0) hop = hop.substr(6);
        if (hop.empty()) continue;
        SshJumpHop h;
        if (auto at = hop.rfind('@'); at != std::string::npos) {
            h.user = hop.substr(0, at);
            hop = hop.substr(at + 1);
        }
        // "[v6]:port", "host:port" or a bare host.
        if (!hop.empty() && hop[0] == '[') {
            auto close = hop.find(']');
            h.host = hop.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            if (close != std::string::npos && close + 1 < hop.size() && hop[close + 1] == ':')
                if (auto n = number(hop.substr(close + 2), 65535); n && *n > 0) h.port = static_cast<std::uint16_t>(*n);
        } else if (auto colon = hop.find(':');
                   colon != std::string::npos && hop.find(':', colon + 1) == std::string::npos) {
            h.host = hop.substr(0, colon);
            if (auto n = number(hop.substr(colon + 1), 65535); n && *n > 0) h.port = static_cast<std::uint16_t>(*n);
        } else {
            h.host = hop;
        }
        hops.push_back(std::move(h));
    }
    return hops;
}

}  // namespace k5
