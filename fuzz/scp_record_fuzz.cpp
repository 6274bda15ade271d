// SCP control lines ("C0644 12 name", "D0755 0 dir", "E", "T<mtime> 0 <atime> 0"), line by line as `scp -f`
// sends them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app_error.hpp"
#include "remote/scp/scp_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        try {
            (void)k5::parse_scp_record(text.substr(0, end));
        } catch (const k5::AppError&) {
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
