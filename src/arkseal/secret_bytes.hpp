#pragma once
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace k5::arkseal {

// Key material that is wiped from memory when it goes; every copy wipes its own bytes.
template <std::size_t N>
struct SecretBytes {
    std::array<std::uint8_t, N> bytes{};

    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = default;
    SecretBytes& operator=(const SecretBytes&) = default;
    ~SecretBytes() { sodium_memzero(bytes.data(), N); }

    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
};

using RecoverySecret = SecretBytes<32>;
using Key32 = SecretBytes<32>;

}  // namespace k5::arkseal
