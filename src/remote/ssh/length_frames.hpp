#pragma once
// Splits a channel's byte stream into length-prefixed frames (a 32-bit big-endian length, then that many
// bytes), so a client that reads such frames gets each one whole, in a buffer of its own, and copies nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace k5 {

class LengthFrames {
public:
    // A buffer of at least the given size for a frame, or an empty one (then fresh memory is taken).
    using Spare = std::function<std::vector<std::uint8_t>(std::size_t)>;
    // Frames longer than `max` are not gathered: from the first one on, the bytes pass on as they come.
    explicit LengthFrames(std::size_t max, Spare spare = {}) : max_(max), spare_(std::move(spare)) {}
    // Hands each frame completed by these bytes, length field included, to `frame`, in order.
    void take(const std::uint8_t* p, std::size_t n, const std::function<void(std::vector<std::uint8_t>&&)>& frame);

private:
    std::size_t max_;
    Spare spare_;
    std::size_t want_ = 0;  // the whole frame's size once its length field is in, else 0
    std::vector<std::uint8_t> partial_;
    bool passing_ = false;
};

}  // namespace k5
