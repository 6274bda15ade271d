#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace k5::worker {

// One stream of one host: the first `bound` bytes are kept, the rest only counted.
class BoundedOutput {
public:
    explicit BoundedOutput(std::size_t bound = 0) : bound_(bound) {}
    void append(std::string_view bytes) {
        seen_ += bytes.size();
        if (kept_.size() < bound_) kept_.append(bytes.substr(0, bound_ - kept_.size()));
    }
    const std::string& kept() const { return kept_; }
    std::uint64_t seen() const { return seen_; }
    bool truncated() const { return seen_ > kept_.size(); }
    std::size_t bound() const { return bound_; }

private:
    std::size_t bound_;
    std::string kept_;
    std::uint64_t seen_ = 0;
};

// What a run keeps of each stream of each host: 1 MiB, less on big runs so that a run keeps at most
// 32 MiB of each stream in all, and never less than 16 KiB.
inline constexpr std::size_t kMaxKeptPerStream = 1u << 20;
inline constexpr std::size_t kMinKeptPerStream = 16u << 10;
inline constexpr std::size_t kMaxKeptPerRun = 32u << 20;
inline std::size_t kept_per_stream(std::size_t hosts) {
    std::size_t share = hosts == 0 ? kMaxKeptPerStream : kMaxKeptPerRun / hosts;
    return share > kMaxKeptPerStream ? kMaxKeptPerStream : share < kMinKeptPerStream ? kMinKeptPerStream : share;
}

// The marker a shown output ends with when the stream went on past its bound.
inline constexpr std::string_view kTruncatedMarker = "\n[output truncated]\n";

}  // namespace k5::worker
