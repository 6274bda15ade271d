/*
 * Reads an OpenSSH client configuration into rules and resolves a host name against them, keeping
 * only the keywords listed in Key. Reader walks the text line by line and follows Include globs in
 * place. It records each Host or Match line as a Header, and each run of settings as a Block that
 * carries the chain of headers it needs. Blocks bound to plain names are filed under those names
 * and all others in a general list. resolve merges the two lists back into file order, judges each
 * header once and lets the first value of a keyword win. parse_ssh_config resolves every concrete
 * alias at once, and ssh_route follows ProxyJump hops from a resolved host.
 */
#include "inventory/ssh_config.hpp"

#include <glob.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "core/file_io.hpp"
#include "core/glob_match.hpp"
#include "core/user_ssh_files.hpp"

namespace k5 {

namespace ssh_config_detail {

// The keywords that describe a host to us; the others are read past.
enum class Key : std::uint8_t {
    HostName,
    User,
    Port,
    IdentityFile,
    ProxyJump,
    ProxyCommand,
    AliveInterval,
    AliveCount,
    ForwardAgent,
    ForwardX11,
    ForwardX11Trusted,
    // Count is not a keyword; it sizes the array in Values.
    Count
};

struct Setting {
    Key key;
    std::string value;
};

struct Criterion {
    std::string attribute;  // lower case: all, host, originalhost, user, localuser
    bool negated = false;
    // The comma list as written, which match_list splits while judging.
    std::string patterns;
};

// A Host or Match line.
struct Header {
    bool is_match = false;
    std::vector<std::string> patterns;  // Host
    std::vector<Criterion> criteria;    // Match
    bool never = false;                 // a Match we do not evaluate
};

// A run of settings and the headers that must all hold for it: its own Host or Match line, and those of
// the blocks that included its file.
struct Block {
    // Indices into Rules::headers, outer headers first.
    std::vector<std::uint32_t> chain;
    std::vector<Setting> settings;
};

// A block id is its index in blocks, which are in file order. general and named keep ids
// ascending, and resolve relies on that to merge them back into file order.
struct Rules {
    std::vector<Header> headers;
    std::vector<Block> blocks;
    std::vector<std::uint32_t> general;                                 // blocks any name may meet
    std::unordered_map<std::string, std::vector<std::uint32_t>> named;  // blocks only these names meet
    // Taken once at parse time, for %u, %d, "~" and Match localuser.
    std::string local_user;
    std::string home;
};

}  // namespace ssh_config_detail

namespace {

using namespace ssh_config_detail;

constexpr int kMaxIncludeDepth = 16;  // as OpenSSH
// Every file read, the top one included, counts against this cap for the whole parse.
constexpr std::size_t kMaxFiles = 256;
// 64 MiB, the size limit passed to read_whole_file for each file.
constexpr std::uint64_t kMaxFileSize = 64u << 20;

// Lowers ASCII letters only; every other byte, UTF-8 included, passes through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "\r" counts as blank, so lines ending in CRLF split like lines ending in LF.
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
            // Only the keyword ends at "="; a later "=" stays part of its word.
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
        // The unfinished word is still returned, and Reader::read then skips the whole line.
        if (quote) bad_quote = true;
        words.push_back(std::move(word));
    }
    return words;
}

// "a,!b,c*" as OpenSSH's match_pattern_list: -1 when a negated pattern matches, 1 when another does.
int match_list(std::string_view text, std::string_view list, bool lower_patterns) {
    // With list "web*,!web2", text "web1" gives 1 and "web2" gives -1, because the negation is
    // seen after web* has matched.
    int found = 0;
    while (true) {
        std::size_t comma = list.find(',');
        std::string pattern(list.substr(0, comma));
        bool negated = !pattern.empty() && pattern[0] == '!';
        if (negated) pattern.erase(0, 1);
        if (lower_patterns) pattern = lower(pattern);
        if (glob_match(pattern, text)) {
            if (negated) return -1;
            found = 1;
        }
        if (comma == std::string_view::npos) return found;
        list.remove_prefix(comma + 1);
    }
}

// Only such names become aliases and keys of Rules::named.
bool concrete(std::string_view pattern) {
    return !pattern.empty() && pattern[0] != '!' && pattern.find_first_of("*?") == std::string_view::npos;
}

// The text must be all decimal digits and at most max. from_chars takes no sign or blanks, and
// empty text fails.
std::optional<std::uint32_t> number(const std::string& text, std::uint32_t max) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return std::nullopt;
    return v;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    // The search resumes past the inserted text, so a `to` containing `from` does not loop.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// OpenSSH's time values: "90", "1m30s", "2h" (s, m, h, d, w); at most a day for a keep-alive.
std::optional<std::uint32_t> seconds(const std::string& text) {
    // Example "1m30s": 1 times 60 gives 60, then 30 seconds gives 90. "2h" gives 7200, and a bare
    // number counts as seconds.
    std::uint64_t total = 0;
    std::size_t i = 0;
    if (text.empty()) return std::nullopt;
    while (i < text.size()) {
        std::size_t digits = i;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        // A part may have at most 9 digits, so stoull cannot overflow and n * unit stays far below
        // 2^64. A unit with no digits before it fails here.
        if (digits == i || digits - i > 9) return std::nullopt;
        std::uint64_t n = std::stoull(text.substr(i, digits - i));
        std::uint64_t unit = 1;
        if (digits < text.size()) {
            // OR-ing 0x20 folds upper-case ASCII letters, so "M" reads as "m".
            switch (text[digits] | 0x20) {
                case 's':
                    break;
                case 'm':
                    unit = 60;
                    break;
                case 'h':
                    unit = 3600;
                    break;
                case 'd':
                    unit = 86400;
                    break;
                case 'w':
                    unit = 604800;
                    break;
                default:
                    return std::nullopt;
            }
            ++digits;
        }
        total += n * unit;
        // The total is checked after each part: "1d" is accepted, while "1d1s" and "2d" are
        // refused.
        if (total > 86400) return std::nullopt;
        i = digits;
    }
    return static_cast<std::uint32_t>(total);
}

// The keyword arrives lower-cased from Reader::read, and the map is built once.
std::optional<Key> key_of(const std::string& keyword) {
    static const std::unordered_map<std::string, Key> keys{{"hostname", Key::HostName},
                                                           {"user", Key::User},
                                                           {"port", Key::Port},
                                                           {"identityfile", Key::IdentityFile},
                                                           {"proxyjump", Key::ProxyJump},
                                                           {"proxycommand", Key::ProxyCommand},
                                                           {"serveraliveinterval", Key::AliveInterval},
                                                           {"serveralivecountmax", Key::AliveCount},
                                                           {"forwardagent", Key::ForwardAgent},
                                                           {"forwardx11", Key::ForwardX11},
                                                           {"forwardx11trusted", Key::ForwardX11Trusted}};
    auto it = keys.find(keyword);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

// OpenSSH's flag words, in any case.
std::optional<bool> flag(const std::string& value) {
    // Only these four words count. Others, such as "ask", give none, which bad_value reports.
    std::string v = lower(value);
    if (v == "yes" || v == "true") return true;
    if (v == "no" || v == "false") return false;
    return std::nullopt;
}

// Why a value cannot be used, or nothing when it can.
std::optional<std::string> bad_value(Key key, const std::string& value) {
    switch (key) {
        case Key::Port:
            // Port 0 is refused as well as anything above 65535.
            if (auto n = number(value, 65535); n && *n > 0) return std::nullopt;
            return "Port " + value + " is not a port number";
        case Key::AliveInterval:
            if (seconds(value)) return std::nullopt;
            return "ServerAliveInterval " + value + " is not a time of at most a day";
        case Key::AliveCount:
            if (number(value, 1'000'000)) return std::nullopt;
            return "ServerAliveCountMax " + value + " is not a count";
        case Key::ForwardAgent:  // a socket path or $VAR would forward another agent than ours
            if (flag(value)) return std::nullopt;
            return "ForwardAgent " + value + " is not yes or no (another agent's socket is not forwarded)";
        case Key::ForwardX11:
        case Key::ForwardX11Trusted:
            if (flag(value)) return std::nullopt;
            return std::string(key == Key::ForwardX11 ? "ForwardX11 " : "ForwardX11Trusted ") + value +
                   " is not yes or no";
        // HostName, User, IdentityFile, ProxyJump and ProxyCommand are taken as written.
        default:
            return std::nullopt;
    }
}

// Reads files into Rules: each Host or Match line starts a block; an Include reads its files in place,
// their blocks also bound to the block it stands in.
class Reader {
public:
    // Holds references to rules, place and warnings, so all three must outlive the reader, as they
    // do in parse_ssh_config.
    Reader(Rules& rules, const SshConfigPlace& place, std::vector<std::string>& warnings)
        : rules_(rules), place_(place), warnings_(warnings) {}

    void read(std::string_view text, const std::string& name, const std::vector<std::uint32_t>& outer, int depth);

    // Concrete Host patterns in first-seen order, each listed once across all files through
    // listed_.
    std::vector<std::string> aliases;

private:
    void start_block(std::vector<std::uint32_t> chain);
    std::uint32_t host_header(const std::vector<std::string>& patterns);
    std::uint32_t match_header(const std::vector<std::string>& words, const std::string& where);
    void include(const std::vector<std::string>& paths, const std::vector<std::uint32_t>& chain, int depth,
                 const std::string& where);
    void warn(const std::string& where, const std::string& what) { warnings_.push_back(where + ": " + what); }

    Rules& rules_;
    const SshConfigPlace& place_;
    std::vector<std::string>& warnings_;
    std::unordered_set<std::string> listed_;
    std::size_t files_ = 0;
};

void Reader::read(std::string_view text, const std::string& name, const std::vector<std::uint32_t>& outer, int depth) {
    ++files_;
    // Each file starts with a block under the including chain, so settings before its first Host
    // line apply wherever the Include stood.
    std::vector<std::uint32_t> chain = outer;
    start_block(chain);
    std::size_t line_no = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline is still read, because the rest of the text is dropped
        // when no newline is found.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        bool bad_quote = false;
        auto words = split_words(line, bad_quote);
        if (words.empty()) continue;
        const std::string where = (name.empty() ? "" : name + " ") + "line " + std::to_string(line_no);
        if (bad_quote) {
            warn(where, "a quote is not closed; the line is skipped");
            continue;
        }
        std::string keyword = lower(words[0]);
        words.erase(words.begin());
        if (keyword == "host" || keyword == "match") {
            // Rebuilt from outer, so a Host or Match line replaces the file's previous header
            // instead of nesting under it.
            chain = outer;
            chain.push_back(keyword == "host" ? host_header(words) : match_header(words, where));
            start_block(chain);
        } else if (keyword == "include") {
            include(words, chain, depth, where);
            // After an Include a new block starts under the same chain. The settings that follow
            // then get an id after the included blocks, which keeps file order for resolve.
            start_block(chain);
        } else if (auto key = key_of(keyword); key && !words.empty()) {
            std::string value = words[0];
            // The words are joined with single spaces, so the command's original spacing and
            // quotes are not kept.
            if (*key == Key::ProxyCommand)  // the command is the rest of the line
                for (std::size_t i = 1; i < words.size(); ++i) value += " " + words[i];
            if (auto bad = bad_value(*key, value))
                warn(where, *bad + "; it is not used");
            else
                rules_.blocks.back().settings.push_back({*key, std::move(value)});
        }
    }
}

// A block whose chain holds a Host line of plain names applies to those names only; it is filed under them,
// so a name's resolution never walks the blocks of other names.
void Reader::start_block(std::vector<std::uint32_t> chain) {
    auto id = static_cast<std::uint32_t>(rules_.blocks.size());
    const Header* plain = nullptr;
    // The first plain Host line anywhere in the chain decides, since every header in the chain
    // must hold anyway. "Host a b !c" files the block under a and b, while "Host *" puts it in
    // general. A Host line with no patterns also counts as plain and files the block under no
    // name.
    for (auto h : chain) {
        const Header& header = rules_.headers[h];
        if (!header.is_match && std::all_of(header.patterns.begin(), header.patterns.end(),
                                            [](const auto& p) { return (!p.empty() && p[0] == '!') || concrete(p); })) {
            plain = &header;
            break;
        }
    }
    if (!plain) {
        rules_.general.push_back(id);
    } else {
        for (const auto& p : plain->patterns) {
            // p[0] exists because host_header drops empty patterns.
            if (p[0] == '!') continue;
            auto& list = rules_.named[p];
            // This keeps one id per name when a pattern repeats on one line, for example "Host a
            // a".
            if (list.empty() || list.back() != id) list.push_back(id);
        }
    }
    rules_.blocks.push_back({std::move(chain), {}});
}

std::uint32_t Reader::host_header(const std::vector<std::string>& patterns) {
    Header h;
    for (const auto& p : patterns) {
        if (p.empty()) continue;
        h.patterns.push_back(p);
        if (concrete(p) && listed_.insert(p).second) aliases.push_back(p);
    }
    rules_.headers.push_back(std::move(h));
    return static_cast<std::uint32_t>(rules_.headers.size() - 1);
}

std::uint32_t Reader::match_header(const std::vector<std::string>& words, const std::string& where) {
    Header h;
    h.is_match = true;
    auto skip = [&](const std::string& why) {
        // Only the first reason is warned about for each Match line.
        if (!h.never) warn(where, why + "; the settings of its block are skipped");
        h.never = true;
    };
    if (words.empty()) skip("Match names no criteria");
    for (std::size_t i = 0; i < words.size(); ++i) {
        Criterion c;
        c.negated = !words[i].empty() && words[i][0] == '!';
        c.attribute = lower(c.negated ? words[i].substr(1) : words[i]);
        // A "Match all" with other criteria beside it is refused. A negated "!all" never holds.
        if (c.attribute == "all") {
            if (words.size() != 1) skip("Match all stands alone");
            h.criteria.push_back(std::move(c));
            continue;
        }
        if (c.attribute == "exec") {
            skip("Match exec is never run");
            // exec's command is the next word, which is stepped over.
            ++i;
            continue;
        }
        if (c.attribute != "host" && c.attribute != "originalhost" && c.attribute != "user" &&
            c.attribute != "localuser") {
            skip("Match " + c.attribute + " is not followed");
            continue;
        }
        if (i + 1 == words.size()) {
            skip("Match " + c.attribute + " names no pattern");
            continue;
        }
        c.patterns = words[++i];
        h.criteria.push_back(std::move(c));
    }
    rules_.headers.push_back(std::move(h));
    return static_cast<std::uint32_t>(rules_.headers.size() - 1);
}

void Reader::include(const std::vector<std::string>& paths, const std::vector<std::uint32_t>& chain, int depth,
                     const std::string& where) {
    if (paths.empty()) warn(where, "Include names no file");
    for (const auto& written : paths) {
        std::string path = written;
        // "~" and "~/..." expand to the home directory. Other relative paths are taken under the
        // ssh directory.
        if (path == "~" || path.rfind("~/", 0) == 0)
            path = expand_home(path).string();
        else if (path.empty() || path[0] != '/')
            path = (place_.ssh_dir / path).string();
        // The top file reads at depth 0, so includes may nest 16 levels deep.
        if (depth + 1 > kMaxIncludeDepth) {
            warn(where, "Include " + path + " is nested too deep; it is not read");
            continue;
        }
        glob_t found{};
        int rc = ::glob(path.c_str(), 0, nullptr, &found);
        // A failed or empty glob gives no files. glob without GLOB_NOSORT returns them sorted, so
        // files are read in name order.
        std::vector<std::string> files(found.gl_pathv, found.gl_pathv + (rc == 0 ? found.gl_pathc : 0));
        ::globfree(&found);
        if (rc != 0 && rc != GLOB_NOMATCH) warn(where, "Include " + path + " cannot be read");
        for (const auto& file : files) {
            // Counts files already read, so the top file and every earlier include use up the cap.
            if (files_ >= kMaxFiles) {
                warn(where, "more than " + std::to_string(kMaxFiles) + " files are included; " + file + " is not read");
                continue;
            }
            try {
                // The included file's blocks are bound to the includer's current chain.
                read(read_whole_file(file, kMaxFileSize), file, chain, depth + 1);
            } catch (const FileReadError& e) {
                warn(where, "Include " + file + " cannot be read: " + e.what());
            }
        }
    }
}

// The settings met so far while one name is resolved; the first value of a keyword wins, and the first of
// ProxyJump and ProxyCommand rules the other out.
struct Values {
    // One slot per Key, indexed by its value.
    std::optional<std::string> value[static_cast<int>(Key::Count)];

    std::optional<std::string>& operator[](Key k) { return value[static_cast<int>(k)]; }
    // "ProxyJump none" still lets a later ProxyCommand in, as OpenSSH does.
    void apply(const Setting& s) {
        auto& jump = (*this)[Key::ProxyJump];
        auto& command = (*this)[Key::ProxyCommand];
        // A ProxyJump after a ProxyCommand is dropped. A ProxyCommand after a ProxyJump is dropped
        // unless that jump was "none".
        if (s.key == Key::ProxyJump && command) return;
        if (s.key == Key::ProxyCommand && jump && lower(*jump) != "none") return;
        // The first value of a keyword wins. Later blocks cannot override it, and neither can the
        // caller's user and port set first in resolve.
        if (!(*this)[s.key]) (*this)[s.key] = s.value;
    }
};

// HostName with "%h" (the name in lower case, as ssh uses it); the name itself when none is set.
std::string expand_host_name(const std::optional<std::string>& value, std::string_view name) {
    if (!value) return lower(name);
    // "%%" is held as \x01, so "%%h" ends as a literal "%h". Example: "%h.lan" with name "Web"
    // gives "web.lan".
    return replace_all(replace_all(replace_all(*value, "%%", "\x01"), "%h", lower(name)), "\x01", "%");
}

bool host_line_matches(const Header& h, std::string_view name) {
    bool hit = false;
    for (const auto& p : h.patterns) {
        if (p[0] == '!') {
            if (glob_match(std::string_view(p).substr(1), name)) return false;  // a negation rules the name out
        } else if (glob_match(p, name)) {
            hit = true;
        }
    }
    return hit;
}

// Gets v so Match host sees a HostName set by earlier blocks, and Match user sees the User so far,
// else the local user.
bool match_line_matches(const Header& h, std::string_view name, Values& v, const std::string& local_user) {
    if (h.never) return false;
    for (const auto& c : h.criteria) {
        bool hit = true;
        if (c.attribute == "host") {
            std::string host = expand_host_name(v[Key::HostName], name);
            // Host patterns are lowered before comparing. User patterns are compared as written.
            hit = match_list(lower(host), c.patterns, true) == 1;
        } else if (c.attribute == "originalhost") {
            hit = match_list(lower(name), c.patterns, true) == 1;
        } else if (c.attribute == "user") {
            hit = match_list(v[Key::User].value_or(local_user), c.patterns, false) == 1;
        } else if (c.attribute == "localuser") {
            hit = match_list(local_user, c.patterns, false) == 1;
        }
        // A plain criterion must hit and a negated one must miss. Every criterion must pass.
        if (hit == c.negated) return false;
    }
    return true;
}

}  // namespace

SshConfigHost SshConfig::resolve(std::string_view name, const std::optional<std::string>& user,
                                 std::optional<std::uint16_t> port) const {
    Values v;
    // The caller's user and port go in first, so they win over anything in the file.
    if (user) v[Key::User] = *user;
    if (port) v[Key::Port] = std::to_string(*port);
    if (rules) {
        const Rules& r = *rules;
        // An empty list for names with no filed blocks.
        static const std::vector<std::uint32_t> none;
        auto it = r.named.find(std::string(name));
        const auto& own = it == r.named.end() ? none : it->second;
        // A Match line sees the settings before it, so each header is judged once, where it stands.
        std::vector<std::pair<std::uint32_t, bool>> judged;
        // Each header is judged at its first use, with the values as they stand at that point, and
        // the result is reused by every later block sharing it.
        auto holds = [&](std::uint32_t h) {
            for (const auto& [id, result] : judged)
                if (id == h) return result;
            const Header& header = r.headers[h];
            bool result =
                header.is_match ? match_line_matches(header, name, v, r.local_user) : host_line_matches(header, name);
            judged.emplace_back(h, result);
            return result;
        };
        std::size_t g = 0, o = 0;
        while (g < r.general.size() || o < own.size()) {
            // Both lists are ascending, so taking the smaller id each step walks the blocks in
            // file order. For example, general [0,2,5] and own [1,3] give 0,1,2,3,5.
            std::uint32_t b =
                (o == own.size() || (g < r.general.size() && r.general[g] < own[o])) ? r.general[g++] : own[o++];
            const Block& block = r.blocks[b];
            if (std::all_of(block.chain.begin(), block.chain.end(), holds))
                for (const auto& s : block.settings) v.apply(s);
        }
    }
    SshConfigHost h;
    h.alias = std::string(name);
    h.host_name = expand_host_name(v[Key::HostName], name);
    h.user = v[Key::User];
    // number() does not fail here: bad_value refused any file Port it would reject, and a caller's
    // port is written from a uint16_t.
    if (auto p = v[Key::Port]) h.port = static_cast<std::uint16_t>(*number(*p, 65535));
    if (auto f = v[Key::IdentityFile]) {
        // Without rules the home directory is read now.
        const std::string home = rules ? rules->home : expand_home("~").string();
        std::string file = replace_all(*f, "%%", "\x01");
        // A leading "%d/" becomes "~/", so the tilde step below puts the home directory in its
        // place.
        if (file.rfind("%d/", 0) == 0) file = "~/" + file.substr(3);
        file = replace_all(file, "%d", home);
        file = replace_all(file, "%u", rules ? rules->local_user : "");
        // %r is the resolved user, or the local user when none is set.
        file = replace_all(file, "%r", h.user.value_or(rules ? rules->local_user : ""));
        file = replace_all(file, "%h", h.host_name);
        file = replace_all(file, "%p", std::to_string(h.port));
        file = replace_all(file, "\x01", "%");
        // Only "~" alone or "~/..." is expanded; "~name" stays as written.
        if (file == "~" || file.rfind("~/", 0) == 0) file = home + file.substr(1);
        h.identity_file = std::move(file);
    }
    // "none" in any case means no jump.
    if (auto j = v[Key::ProxyJump]; j && lower(*j) != "none") h.proxy_jump = *j;
    if (auto c = v[Key::ProxyCommand]; c && lower(*c) != "none") h.proxy_command = *c;
    if (auto a = v[Key::AliveInterval]) h.server_alive_interval = seconds(*a);
    if (auto c = v[Key::AliveCount]) h.server_alive_count_max = number(*c, 1'000'000);
    // An absent flag, or one that is not a yes or no word, reads as off.
    auto yes = [&](Key k) { return flag(v[k].value_or("no")).value_or(false); };
    h.forward_agent = yes(Key::ForwardAgent);
    h.forward_x11 = yes(Key::ForwardX11);
    h.forward_x11_trusted = yes(Key::ForwardX11Trusted);
    return h;
}

SshConfig parse_ssh_config(std::string_view text, const SshConfigPlace& place, const std::string& name) {
    SshConfig out;
    auto rules = std::make_shared<Rules>();
    rules->local_user = place.local_user;
    rules->home = expand_home("~").string();
    SshConfigPlace where = place;
    // An empty ssh_dir falls back to the user's ssh directory for relative Include paths.
    if (where.ssh_dir.empty()) where.ssh_dir = user_ssh_dir();
    Reader reader(*rules, where, out.warnings);
    reader.read(text, name, {}, 0);
    out.rules = std::move(rules);
    out.hosts.reserve(reader.aliases.size());
    // Aliases are resolved with no caller user or port.
    for (const auto& alias : reader.aliases) {
        out.hosts.push_back(out.resolve(alias));
        // Our keep-alive gives up after three unanswered ones.
        if (auto count = out.hosts.back().server_alive_count_max; count && *count != 3)
            out.warnings.push_back(alias + ": ServerAliveCountMax " + std::to_string(*count) +
                                   " is not kept; a connection ends after 3 keep-alives go unanswered");
    }
    return out;
}

SshConfig read_ssh_config_file(const std::filesystem::path& file, const SshConfigPlace& place) {
    return parse_ssh_config(read_whole_file(file, kMaxFileSize), place);
}

// Example: "u@a:2222,[::1]:22,b" gives the hops (u, a, 2222), (::1, 22) and b with neither user
// nor port.
std::vector<SshJumpHop> split_proxy_jump(std::string_view value) {
    std::vector<SshJumpHop> hops;
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string hop(value.substr(0, comma));
        value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        if (hop.rfind("ssh://", 0) == 0) hop = hop.substr(6);
        if (hop.empty()) continue;
        SshJumpHop h;
        // rfind splits at the last "@", so a user containing "@" is kept whole.
        if (auto at = hop.rfind('@'); at != std::string::npos) {
            h.user = hop.substr(0, at);
            hop = hop.substr(at + 1);
        }
        // "[v6]:port", "host:port" or a bare host.
        if (!hop.empty() && hop[0] == '[') {
            // An unclosed bracket takes the rest of the hop as the host.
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

SshRoute ssh_route(const SshConfig& config, const SshConfigHost& host) {
    constexpr std::size_t kMaxHops = 8;
    SshRoute route;
    // The first hop is the target itself, and jump hosts follow from the target outward.
    route.hops.push_back(host);
    if (host.proxy_command) {
        route.refusal = "it connects through ProxyCommand \"" + host.proxy_command->substr(0, 200) +
                        "\", which is not run for an imported server";
        return route;
    }
    std::optional<std::string> jump = host.proxy_jump;
    while (jump) {
        // The route holds the target plus at most eight jump hosts. A ProxyJump loop keeps adding
        // hops, so it ends here too.
        if (route.hops.size() > kMaxHops) {
            route.refusal =
                "its ProxyJump route is longer than " + std::to_string(kMaxHops) + " hops or goes in a circle";
            return route;
        }
        auto hops = split_proxy_jump(*jump);
        if (hops.empty()) break;
        // The last hop is reached through the ones before it; the first one by its own route.
        const SshJumpHop& last = hops.back();
        SshConfigHost hop = config.resolve(last.host, last.user, last.port);
        if (hops.size() > 1) {
            hop.proxy_jump = jump->substr(0, jump->rfind(','));
            // A hop named in an explicit list is reached through the hops before it, so its own
            // ProxyCommand is dropped.
            hop.proxy_command.reset();
        } else if (hop.proxy_command) {
            route.refusal = "its jump host " + hop.alias + " connects through ProxyCommand \"" +
                            hop.proxy_command->substr(0, 200) + "\", which is not run for an imported server";
            return route;
        }
        jump = hop.proxy_jump;
        route.hops.push_back(std::move(hop));
    }
    return route;
}

}  // namespace k5
