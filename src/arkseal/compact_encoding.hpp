#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace k5::arkseal {

// The manifest's binary encoding: unsigned integers of variable length (one byte up to 250, else a marker
// byte 251/252/253 and a little-endian u16/u32/u64), length-prefixed texts, one-byte bools and options.
class CompactWriter {
public:
    void uint(std::uint64_t v);  // always the shortest form
    void text(std::string_view s);
    void boolean(bool b) { out_.push_back(b ? 1 : 0); }
    void tag(bool present) { out_.push_back(present ? 1 : 0); }
    std::vector<std::uint8_t>& bytes() { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

// A fault in the bytes being decoded; its message describes the fault.
class CompactDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CompactReader {
public:
    CompactReader(const std::uint8_t* data, std::size_t n) : p_(data), end_(data + n) {}

    // Any of the four forms whose value fits `max`; the marker bytes 254 and 255 are refused.
    std::uint64_t uint(std::uint64_t max, const char* type_name);
    std::uint64_t u64() { return uint(UINT64_MAX, "u64"); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(uint(UINT32_MAX, "u32")); }
    std::string text();  // UTF-8 only
    bool boolean();
    bool tag();  // an option's presence byte
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

private:
    std::uint8_t byte();
    std::uint64_t fixed(int bytes);
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

}  // namespace k5::arkseal
