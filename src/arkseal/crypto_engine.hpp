#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "arkseal/byte_buffer.hpp"
#include "arkseal/recovery_key.hpp"
#include "core/secret.hpp"

namespace k5::arkseal {

constexpr std::size_t kTagSize = 16;

using Key32 = Secret<32>;

using NoncePrefix = std::array<std::uint8_t, 20>;
using Nonce24 = std::array<std::uint8_t, 24>;

// Fills `out` from the operating system's random source; Other "RNG failed: {}" when it fails.
void random_bytes(std::uint8_t* out, std::size_t n);
Nonce24 random_nonce24();

// HKDF-SHA256 of the recovery secret, salted with the header's salt.
Key32 derive_kek(const RecoverySecret& secret, const std::array<std::uint8_t, 16>& salt);
// HKDF-SHA256 of the data key without salt; the first 20 of 24 output bytes.
NoncePrefix derive_nonce_prefix(const Key32& data_key, std::string_view stream_label);

struct WrappedKey {
    std::array<std::uint8_t, 32> wrapped_dek;
    std::array<std::uint8_t, 16> tag;
};
WrappedKey wrap_data_key(const Key32& kek, const Key32& data_key, const Nonce24& wrap_nonce);
// DecryptionFailed when the tag does not verify.
Key32 unwrap_data_key(const Key32& kek, const WrappedKey& wrapped, const Nonce24& wrap_nonce);

// The chunk cipher of one stream: a shared data key, a per-stream nonce prefix and the chunk counter.
// Counters are handed out in stream order by take_counter(); sealing and opening a chunk with a given
// counter needs no other state, so chunks can be processed on several threads.
class ChunkCipher {
public:
    ChunkCipher(const Key32& key, const NoncePrefix& prefix) : key_(key.clone()), prefix_(prefix) {}

    // The next counter value; TooManyChunks once 2^32 chunks have been taken.
    std::uint32_t take_counter();

    // Writes n + 16 bytes to out.
    void seal(std::uint32_t counter, const std::uint8_t* plain, std::size_t n, bool is_last, std::uint8_t* out) const;
    // out receives n + 16 bytes. For std::vector<std::uint8_t> and Bytes.
    template <class Buffer>
    void seal(std::uint32_t counter, const std::uint8_t* plain, std::size_t n, bool is_last, Buffer& out) const;
    // Writes n - 16 bytes to out. False when the ciphertext is shorter than a tag or does not verify.
    bool open(std::uint32_t counter, const std::uint8_t* cipher, std::size_t n, bool is_last, std::uint8_t* out) const;
    // The same into a buffer resized to fit.
    template <class Buffer>
    bool open(std::uint32_t counter, const std::uint8_t* cipher, std::size_t n, bool is_last, Buffer& out) const;

    // One chunk in stream order. Corrupted (with record_offset) when it does not open.
    std::vector<std::uint8_t> encrypt_chunk(const std::vector<std::uint8_t>& plain, bool is_last);
    std::vector<std::uint8_t> decrypt_chunk(const std::vector<std::uint8_t>& cipher, bool is_last,
                                            std::uint64_t record_offset);

    std::uint64_t chunks_taken() const { return next_; }

private:
    Nonce24 nonce(std::uint32_t counter) const;

    Key32 key_;
    NoncePrefix prefix_;
    std::uint64_t next_ = 0;
};

}  // namespace k5::arkseal
