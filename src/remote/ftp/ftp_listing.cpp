/*
 * Turns Unix-style LIST lines into FtpFile entries, and entries into JSON objects. Permissions,
 * size and date come from fixed field positions, but the name is cut from the raw line, so names
 * holding spaces survive.
 */
#include "remote/ftp/ftp_listing.hpp"

#include "core/unsigned_decimal.hpp"
#include "core/whitespace.hpp"

namespace k5::ftp {

Json to_json(const FtpFile& f) {
    Json j = Json::object();
    j["name"] = f.name;
    j["path"] = f.path;
    j["size"] = f.size;
    j["is_directory"] = f.is_directory;
    j["modified"] = f.modified;
    j["permissions"] = f.permissions;
    return j;
}

std::optional<FtpFile> parse_list_line(std::string_view line, std::string_view dir) {
    auto fields = split_unicode_whitespace(line);
    if (fields.size() < 9) return std::nullopt;
    FtpFile f;
    f.permissions = std::string(fields[0]);
    f.is_directory = fields[0].front() == 'd';
    f.size = parse_unsigned_decimal(fields[4]).value_or(0);  // "1,024", overflow and the like: 0
    f.modified = std::string(fields[5]) + " " + std::string(fields[6]) + " " + std::string(fields[7]);

    // The offset just past the eighth field, taken from that view's position inside `line`. This
    // works only because the fields are views into `line` itself.
    std::size_t name_at = static_cast<std::size_t>(fields[7].data() + fields[7].size() - line.data());
    name_at += unicode_whitespace_at(line, name_at);
    std::string_view name = line.substr(name_at);
    if (fields[0].front() == 'l') name = name.substr(0, name.find(" -> "));
    // A link line with no name before " -> " would stand for the folder itself.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    f.name = std::string(name);
    f.path = std::string(dir);
    // Example: dir "/pub" and name "a" give "/pub/a"; dir "/" gives "/a", with no doubled slash.
    if (f.path.empty() || f.path.back() != '/') f.path += '/';
    f.path += f.name;
    return f;
}

}  // namespace k5::ftp
