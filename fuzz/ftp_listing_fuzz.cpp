// LIST output line by line, as the FTP client reads a directory listing (it refuses a line that is not
// UTF-8 before parsing it).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/utf8.hpp"
#include "remote/ftp/ftp_listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!k5::is_valid_utf8(line)) break;
        if (auto file = k5::ftp::parse_list_line(line, "/srv/dir")) (void)k5::ftp::to_json(*file).dump();
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
