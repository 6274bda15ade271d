/*
 * Gathers bytes into partial_, first up to the 4-byte length field and then up to the whole frame,
 * handing each frame on as soon as it is complete. An over-long length switches the stream to
 * pass-through for good.
 */
#include "remote/ssh/length_frames.hpp"

#include <algorithm>
#include <utility>

namespace k5 {

void LengthFrames::take(const std::uint8_t* p, std::size_t n,
                        const std::function<void(std::vector<std::uint8_t>&&)>& frame) {
    while (n > 0 && !passing_) {
        // While want_ is 0, only the length field is gathered; a length of 10 then gives want_ =
        // 14.
        std::size_t goal = want_ ? want_ : 4;
        std::size_t k = std::min(n, goal - partial_.size());
        partial_.insert(partial_.end(), p, p + k);
        p += k;
        n -= k;
        if (partial_.size() < goal) return;
        if (want_ == 0) {
            std::size_t len = (std::size_t{partial_[0]} << 24) | (std::size_t{partial_[1]} << 16) |
                              (std::size_t{partial_[2]} << 8) | partial_[3];
            // Once passing_ is set the loop never runs again, in this call or any later one.
            if (len > max_) {
                passing_ = true;
                break;
            }
            want_ = 4 + len;
            // A spare buffer is used only when it can hold the whole frame, and the length bytes
            // already read are copied into it.
            if (spare_)
                if (auto b = spare_(want_); b.capacity() >= want_) {
                    b.assign(partial_.begin(), partial_.end());
                    partial_ = std::move(b);
                }
            partial_.reserve(want_);
            // A zero length leaves a 4-byte frame, which falls through and is handed on at once.
            if (len > 0) continue;
        }
        want_ = 0;
        frame(std::exchange(partial_, {}));
    }
    if (!passing_) return;
    // The gathered length bytes go out first, then the rest of this chunk, unsplit.
    if (!partial_.empty()) frame(std::exchange(partial_, {}));
    if (n > 0) frame(std::vector<std::uint8_t>(p, p + n));
}

}  // namespace k5
