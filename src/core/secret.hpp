#pragma once
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace k5 {

// Key material (session keys, recovery keys, password bytes on their way through) that is wiped from memory
// when it goes. Move-only so no copy is left behind by accident; a move wipes the source.
template <std::size_t N>
struct Secret {
    std::array<std::uint8_t, N> bytes{};

    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept : bytes(other.bytes) { other.wipe(); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            bytes = other.bytes;
            other.wipe();
        }
        return *this;
    }
    ~Secret() { wipe(); }

    // A second copy, asked for by name.
    Secret clone() const {
        Secret out;
        out.bytes = bytes;
        return out;
    }
    void wipe() noexcept { sodium_memzero(bytes.data(), N); }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
    std::span<const std::uint8_t, N> span() const { return std::span<const std::uint8_t, N>(bytes); }
};

}  // namespace k5
