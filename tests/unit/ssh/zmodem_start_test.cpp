// Finding a ZMODEM start in a terminal's output, whole or cut across chunks, and reading lrzsz's reports.
#include "remote/zmodem/zmodem_start.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/zmodem/lrzsz_report.hpp"

namespace k5 {
namespace {

// Turns text into the bytes that the scanner and the session take.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// ZDLE, the byte the scanner expects right after the pad stars.
const std::string kZdle = "\x18";
// A header whose type digits 00 the scanner reads as Download; the next one, with 01, it reads as
// Upload.
const std::string kZrqinit = "**" + kZdle + "B00000000000000\r\x8a\x11";
const std::string kZrinit = "**" + kZdle + "B0100000023be50\r\x8a\x11";

// offset is where the header starts in the chunk that completes it. For example, "$ sz f\r\nrz\r"
// is 11 bytes, so it gives 11, and "three pads" gives 1, since the header is the last two stars. A
// header begun in an earlier chunk reports offset 0.
TEST(ZmodemStartScanner, FindsTheHeaderWholeOrCutAndNothingElse) {
    using enum ZmodemDirection;
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        bool found;
        ZmodemDirection direction;
        std::size_t chunk;   // where it completes
        std::size_t offset;  // its start in that chunk
    };
    const Case cases[] = {
        {"sz after a prompt", {"$ sz f\r\nrz\r" + kZrqinit}, true, Download, 0, 11},
        {"rz waiting", {"rz waiting to receive." + kZrinit}, true, Upload, 0, 22},
        {"cut after the pads", {"x**", kZdle + "B0100000023be50"}, true, Upload, 1, 0},
        {"cut before the type", {"**" + kZdle + "B0", "0000"}, true, Download, 1, 0},
        {"three pads", {"***" + kZdle + "B00"}, true, Download, 0, 1},
        {"another frame type", {"**" + kZdle + "B0800000000022d\r\n"}, false, {}, 0, 0},
        {"plain text with stars", {"** bold ** and *" + kZdle + "B00"}, false, {}, 0, 0},
        {"binary header", {"*" + kZdle + "A" + std::string(2, '\0')}, false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZmodemStartScanner scanner;
        std::optional<ZmodemStart> start;
        std::size_t at = 0;
        // at steps past the chunk that found the start, so that chunk's index is at - 1.
        for (; at < c.chunks.size() && !start; ++at) start = scanner.scan(bytes(c.chunks[at]));
        ASSERT_EQ(start.has_value(), c.found);
        if (!start) continue;
        EXPECT_EQ(start->direction, c.direction);
        // For the cut cases, this is 1: the chunk holding the type digits completes the header,
        // not the one with its pads.
        EXPECT_EQ(at - 1, c.chunk);
        EXPECT_EQ(start->offset, c.offset);
    }
}

// read_lrzsz_line takes a file name from "Receiving:" or "Sending:", and done/total from "Bytes
// received:" or "Bytes Sent:", with any spacing. Other lines, and byte counts it cannot read, give
// nothing.
TEST(LrzszLines, NamesAndProgressFromVerboseOutput) {
    struct Case {
        const char* line;
        std::optional<std::string> file;
        std::optional<std::uint64_t> done, total;
    };
    const Case cases[] = {
        {"Receiving: big.bin", "big.bin", {}, {}},
        {"Sending: up.bin", "up.bin", {}, {}},
        {"Bytes received:    1024/3000000   BPS:877419 ETA 00:03  ", {}, 1024, 3000000},
        {"Bytes Sent:4194321/4194321   BPS:366375", {}, 4194321, 4194321},
        {"Transfer complete", {}, {}, {}},
        {"Bytes received: junk", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto line = read_lrzsz_line(c.line);
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.done, c.done);
        EXPECT_EQ(line.total, c.total);
    }
    // LrzszLines splits on \r\n or a lone \r, across feeds: "rz: out of " waits until the next
    // feed brings "space\r".
    LrzszLines lines;
    std::vector<std::string> seen;
    lines.feed("rz waiting\r\nBytes received: 1/2  \rrz: out of ", [&](std::string_view l) { seen.emplace_back(l); });
    lines.feed("space\r", [&](std::string_view l) { seen.emplace_back(l); });
    EXPECT_EQ(seen, (std::vector<std::string>{"rz waiting", "Bytes received: 1/2  ", "rz: out of space"}));
    // last_words gives the last complete line, here the error that ended the transfer.
    EXPECT_EQ(lines.last_words(), "rz: out of space");
}

}  // namespace
}  // namespace k5
