#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace k5::ftp {

// One entry of an FTP listing, with the server's own texts.
struct FtpFile {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
    bool is_directory = false;
    std::string modified;
    std::string permissions;
};

Json to_json(const FtpFile& file);

// Reads one Unix-style LIST line ("drwxr-xr-x 2 ann staff 4096 Jan 5 10:00 docs") listed under `dir`.
// None for a line of fewer than nine fields and for the entries "." and "..". The name is the rest of
// the line after the date fields and one separator, spacing kept; a link's " -> target" is cut off.
std::optional<FtpFile> parse_list_line(std::string_view line, std::string_view dir);

}  // namespace k5::ftp
