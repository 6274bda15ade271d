#include "remote/transfer/resume_offset.hpp"

namespace k5 {

std::uint64_t download_start(bool resume, std::optional<std::uint64_t> part_size,
                             std::optional<std::uint64_t> remote_size) {
    if (!resume || !part_size) return 0;
    if (remote_size && *part_size > *remote_size) return 0;
    return *part_size;
}

std::optional<std::uint64_t> upload_start(bool resume, std::optional<std::uint64_t> remote_size,
                                          std::uint64_t local_size) {
    if (!resume || !remote_size) return 0;
    if (*remote_size > local_size) return std::nullopt;
    return *remote_size;
}

}  // namespace k5
