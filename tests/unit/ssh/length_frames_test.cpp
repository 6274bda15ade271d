/*
 * Checks LengthFrames, which cuts a byte stream into frames, each led by a four-byte big-endian
 * length, and hands every finished frame to the callback given to take(). The helpers build frames
 * and feed a joined stream in fixed-size pieces, so frames and headers split across calls can be
 * checked. One test passes a buffer source at construction and feeds back used buffers, checking
 * that a reused buffer carries none of its old bytes or size.
 */
#include "remote/ssh/length_frames.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace k5 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Prefixes the body with its size, most significant byte first, so "first" becomes 00 00 00 05 and
// then its five bytes.
Bytes frame(const std::string& body) {
    auto n = static_cast<std::uint32_t>(body.size());
    Bytes f{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds `stream` in pieces of `piece` bytes; answers what came out, message by message.
std::vector<Bytes> split(const Bytes& stream, std::size_t piece, std::size_t max) {
    // A fresh LengthFrames for each call, so no partial frame is carried from one split into the
    // next.
    LengthFrames frames(max);
    std::vector<Bytes> out;
    // The last piece is cut to what remains: a 13-byte stream in pieces of 4 goes in as 4, 4, 4
    // and 1.
    for (std::size_t at = 0; at < stream.size(); at += piece)
        frames.take(stream.data() + at, std::min(piece, stream.size() - at),
                    [&](Bytes&& f) { out.push_back(std::move(f)); });
    return out;
}

TEST(LengthFramesTest, EveryFrameComesWholeHoweverTheStreamIsCut) {
    // An empty body is a header alone, and the 1000-byte body spans many pieces.
    std::vector<Bytes> frames = {frame("first"), frame(""), frame(std::string(1000, 'x')), frame("z")};
    Bytes stream = joined(frames);
    // Pieces of 1 and 3 split headers, 4 matches the header length, and 999 or the whole stream
    // puts several frames into one call.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7}, std::size_t{999}, stream.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(split(stream, piece, 4096), frames);
    }
}

TEST(LengthFramesTest, AFrameOverTheLimitAndAllAfterItPassAsTheyCome) {
    Bytes stream = joined({frame("ok"), frame(std::string(100, 'b')), frame("after")});
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, stream.size()}) {
        SCOPED_TRACE(piece);
        // The 100-byte frame is over the limit of 50, so the output need not match the frames.
        // Only the first frame and the concatenation are checked.
        std::vector<Bytes> out = split(stream, piece, 50);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), frame("ok"));
        EXPECT_EQ(joined(out), stream);  // nothing lost, nothing held back
    }
}

// Buffers handed back still hold their old bytes and size; a frame gathered in one holds only its own.
TEST(LengthFramesTest, FramesGatheredInSpareBuffersHoldOnlyTheirOwnBytes) {
    std::vector<Bytes> frames = {frame(std::string(3000, 'a')), frame("small"), frame(std::string(2000, 'c'))};
    Bytes stream = joined(frames);
    std::vector<Bytes> spares;
    // A spare is handed out only if its capacity covers the need and is at most twice it.
    // Otherwise an empty vector is returned, leaving the allocation to LengthFrames.
    LengthFrames gather(4096, [&](std::size_t need) {
        for (auto it = spares.begin(); it != spares.end(); ++it)
            if (it->capacity() >= need && it->capacity() / 2 <= need) {
                Bytes b = std::move(*it);
                spares.erase(it);
                return b;
            }
        return Bytes{};
    });
    // From round 1 on, frames land in buffers from earlier rounds that were overwritten with 0xee.
    // Any stale byte or length would fail the comparison.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<Bytes> out;
        for (std::size_t at = 0; at < stream.size(); at += 7)
            gather.take(stream.data() + at, std::min<std::size_t>(7, stream.size() - at),
                        [&](Bytes&& f) { out.push_back(std::move(f)); });
        EXPECT_EQ(out, frames);
        for (auto& f : out) {
            std::fill(f.begin(), f.end(), 0xee);
            spares.push_back(std::move(f));
        }
    }
}

}  // namespace
}  // namespace k5
