#pragma once
// The control lines of the SCP protocol: "C0644 12 name" (a file), "D0755 0 name" (a folder), "E" (its end)
// and "T<mtime> 0 <atime> 0" (times), each ended by a line feed.
#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

struct ScpRecord {
    char type = 0;  // 'C', 'D', 'E' or 'T'
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // 'T'
    std::string name;
};

// One control line, without its "\n". Throws AppError SSH "SCP: the server sent a line that is not
// understood" for anything else.
ScpRecord parse_scp_record(std::string_view line);
// "C0644 12 name\n". Throws AppError SSH when the name cannot travel in one (a "/" or a line feed).
std::string scp_file_record(std::uint32_t mode, std::uint64_t size, const std::string& name);

}  // namespace k5
