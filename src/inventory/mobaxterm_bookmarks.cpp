/*
 * Reads MobaXterm bookmarks from ini text: parse_mobaxterm_bookmarks walks the lines and keeps
 * only Bookmarks sections, where a SubRep line sets the folder that later bookmarks of the same
 * section take. Every other key=value line there goes to add_bookmark, which keeps SSH bookmarks
 * and passes them to keep_host.
 */
#include <algorithm>
#include <iterator>

#include "inventory/import_formats.hpp"

namespace k5 {

namespace {

std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> out;
    // Always gives at least one part: "a##b" split at "#" gives "a", "" and "b", and an empty text
    // gives one empty part.
    for (std::size_t cut; (cut = s.find(by)) != std::string_view::npos; s.remove_prefix(cut + 1))
        out.push_back(s.substr(0, cut));
    out.push_back(s);
    return out;
}

// MobaXterm writes "|" in a name or field as __PIPE__ (and "#", "%" likewise), as they split its values.
std::string unescaped(std::string_view text) {
    static const std::pair<std::string_view, char> kEscapes[] = {
        {"__PIPE__", '|'}, {"__DIEZE__", '#'}, {"__PERCENT__", '%'}};
    std::string out;
    // At each position the escapes are tried before a byte is copied, so "x__PIPE__y" gives "x|y";
    // text only partly like an escape is copied as it is.
    for (std::size_t i = 0; i < text.size();) {
        auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                   [&](const auto& e) { return text.substr(i).starts_with(e.first); });
        if (escape == std::end(kEscapes)) {
            out += text[i++];
        } else {
            out += escape->second;
            i += escape->first.size();
        }
    }
    return out;
}

// A bookmark's value: "#<kind>#<fields split by %>#<terminal settings>#...". Kind 109 is SSH, whose
// fields start with a flag, then host, port and user.
void add_bookmark(ImportedHosts& out, std::string_view name, std::string_view value,
                  const std::vector<std::string>& folder) {
    // Example: "#109#0%srv%2222%root#..." splits into "", "109" and "0%srv%2222%root", whose
    // fields give host srv, port 2222 and user root.
    auto parts = split(value, '#');
    if (parts.size() < 3 || !parts[0].empty()) return;  // not a bookmark (SubRep, ImgNum and the like)
    if (parts[1] != "109") {
        out.warnings.push_back("\"" + unescaped(name) + "\" is not an SSH session and is left out");
        return;
    }
    auto fields = split(parts[2], '%');
    ImportedHost h;
    h.name = unescaped(name);
    h.folder = folder;
    h.host = fields.size() > 1 ? unescaped(fields[1]) : "";
    h.user = fields.size() > 3 ? unescaped(fields[3]) : "";
    if (h.user == "<default>") h.user.clear();  // MobaXterm's word for "ask", not a user name
    // An empty or missing port field keeps the default 22.
    if (fields.size() > 2 && !fields[2].empty()) {
        auto port = parse_port(fields[2]);
        if (!port) {
            out.warnings.push_back("\"" + h.name + "\" has port " + std::string(fields[2]) +
                                   ", which is not a port; it is left out");
            return;
        }
        h.port = *port;
    }
    keep_host(out, std::move(h));
}

}  // namespace

ImportedHosts parse_mobaxterm_bookmarks(std::string_view text) {
    ImportedHosts out;
    bool in_bookmarks = false;
    std::vector<std::string> folder;
    for (std::string_view line : trimmed_lines(text)) {
        if (line.starts_with("[")) {
            // Both "[Bookmarks]" and "[Bookmarks_" sections with any suffix hold bookmarks; each
            // new section starts at the top folder until its SubRep line.
            in_bookmarks = line == "[Bookmarks]" || line.starts_with("[Bookmarks_");
            folder.clear();
            continue;
        }
        std::size_t eq = line.find('=');
        // Lines outside bookmark sections and lines without "=" are passed over; the value is cut
        // off at the first "=", so it may hold more of them.
        if (!in_bookmarks || eq == std::string_view::npos) continue;
        // The key is the bookmark's name, still escaped; SubRep holds the folder as a backslash
        // path such as "Work\Prod".
        std::string_view key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        if (key == "SubRep")
            folder = split_folder_path(unescaped(value), "\\");
        else
            add_bookmark(out, key, value, folder);
    }
    return out;
}

}  // namespace k5
