#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace k5 {

// Which way a file goes once a ZMODEM start has been seen in a terminal's output.
enum class ZmodemDirection {
    Download,  // a remote `sz` announced itself (ZRQINIT): the file comes here
    Upload,    // a remote `rz` waits (ZRINIT): a file goes there
};

// A ZMODEM start found in the output: the bytes before `offset` are the terminal's, the rest the protocol's.
struct ZmodemStart {
    ZmodemDirection direction = ZmodemDirection::Download;
    std::size_t offset = 0;
};

// Finds the hex header that opens a ZMODEM session ("**", ZDLE, "B0" and the frame type 0 or 1) in a
// terminal's output, also when a chunk ends inside it (the part in the earlier chunk has gone to the
// terminal then).
class ZmodemStartScanner {
public:
    std::optional<ZmodemStart> scan(std::span<const std::uint8_t> bytes);
    void reset() { matched_ = 0; }

private:
    std::size_t matched_ = 0;  // bytes of the header matched at the end of the last chunk
};

}  // namespace k5
