// A folder listing as the listing script prints it on a server without SFTP: `find -printf` records or
// `ls -la` lines after the line that says which.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app_error.hpp"
#include "remote/scp/shell_listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        for (const auto& node : k5::parse_listing({reinterpret_cast<const char*>(data), size}, "/srv/dir"))
            (void)k5::remote_child("/srv/dir", node.name);
    } catch (const k5::AppError&) {
    }
    return 0;
}
