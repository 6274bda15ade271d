#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5::arkseal {

// A path taken apart the way its components are read everywhere in this subsystem: repeated and
// trailing slashes vanish, and a "." counts only as the first component of a relative path.
struct PathParts {
    bool absolute = false;
    std::vector<std::string> components;

    static PathParts of(std::string_view path);
    std::string text() const;
};

// The path without its last component; none for "/" and "".
std::optional<std::string> parent_path(std::string_view path);
// The last component when it is a name (not ".", ".." or a root).
std::optional<std::string> last_name(std::string_view path);
// `name` below `base`; an empty base leaves `name` alone, an absolute `name` replaces the base.
std::string join_path(std::string_view base, std::string_view name);
// The text shown for a path: its bytes with anything that is not UTF-8 replaced.
std::string display_path(std::string_view path);

}  // namespace k5::arkseal
