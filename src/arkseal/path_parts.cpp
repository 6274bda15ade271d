/*
 * Splits "/"-separated paths into components and rebuilds them as text, and answers parent, last
 * name, joined path and display text. parent_path and last_name both go through PathParts::of, so
 * they see the same handling of repeated slashes and ".".
 */
#include "arkseal/path_parts.hpp"

#include "core/utf8.hpp"

namespace k5::arkseal {

PathParts PathParts::of(std::string_view path) {
    PathParts p;
    p.absolute = !path.empty() && path.front() == '/';
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view comp = path.substr(start, slash - start);
        // Examples: "./a/./b" gives [".", "a", "b"], because only the leading "." of a relative
        // path is kept. "/./a" gives ["a"]. A ".." is always kept as a component.
        if (!comp.empty() && !(comp == "." && (p.absolute || start != 0))) p.components.emplace_back(comp);
        start = slash + 1;
    }
    return p;
}

std::string PathParts::text() const {
    // With no components this yields "/" for an absolute path and "" for a relative one.
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i) out += '/';
        out += components[i];
    }
    return out;
}

std::optional<std::string> parent_path(std::string_view path) {
    PathParts p = PathParts::of(path);
    if (p.components.empty()) return std::nullopt;
    // The parent of "a" is "" rather than none, and the parent of "/a" is "/".
    p.components.pop_back();
    return p.text();
}

std::optional<std::string> last_name(std::string_view path) {
    PathParts p = PathParts::of(path);
    if (p.components.empty()) return std::nullopt;
    const std::string& last = p.components.back();
    // For example, "." or "x/.." ends in a component that is not a name.
    if (last == "." || last == "..") return std::nullopt;
    return last;
}

std::string join_path(std::string_view base, std::string_view name) {
    // Only a non-empty base reaches the next lines, so out.back() always has a character to read.
    if (base.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
    std::string out(base);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string display_path(std::string_view path) {
    std::string out = utf8_lossy(path);
    // A NUL would cut the message short wherever it is handled as a C string.
    for (std::size_t at; (at = out.find('\0')) != std::string::npos;) out.replace(at, 1, "\xEF\xBF\xBD");
    return out;
}

}  // namespace k5::arkseal
