#include "remote/ftp/ftp_listing.hpp"

#include <limits>

#include "core/whitespace.hpp"

namespace k5::ftp {

namespace {
// Digits with one optional leading "+"; anything else, overflow included, is 0.
std::uint64_t size_field(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}
}  // namespace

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
    f.size = size_field(fields[4]);
    f.modified = std::string(fields[5]) + " " + std::string(fields[6]) + " " + std::string(fields[7]);

    std::size_t name_at = static_cast<std::size_t>(fields[7].data() + fields[7].size() - line.data());
    name_at += unicode_whitespace_at(line, name_at);
    std::string_view name = line.substr(name_at);
    if (fields[0].front() == 'l') name = name.substr(0, name.find(" -> "));
    // A link line with no name before " -> " would stand for the folder itself.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    f.name = std::string(name);
    f.path = std::string(dir);
    if (f.path.empty() || f.path.back() != '/') f.path += '/';
    f.path += f.name;
    return f;
}

}  // namespace k5::ftp
