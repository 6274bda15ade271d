#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.hpp"

struct evp_cipher_ctx_st;

namespace k5 {

class CryptoService;

namespace crypto {
// AES-256-GCM under the session key: nonce (12 random bytes) || ciphertext || tag (16), no associated data.
// Throws AppError Encryption: "No session key set", "Failed to create cipher: ...", "Encryption failed: ...".
std::vector<std::uint8_t> encrypt(const CryptoService& service, std::string_view plaintext);
// Throws AppError Encryption: "Invalid ciphertext length" (under 12 bytes, before the key is looked at),
// "No session key set", "Decryption failed: ..." (short value, wrong key, altered value), "Invalid UTF-8: ...".
SecretText decrypt(const CryptoService& service, std::span<const std::uint8_t> sealed);

// encrypt() and decrypt() for many values in a row (a sync stores tens of thousands): the same format and
// errors, each value with a fresh random nonce, but the key is expanded once and nonces come from the random
// source many at a time. One thread at a time; it holds no lock between calls, and a key the service has
// replaced or dropped since is noticed at the next call.
class BulkCipher {
public:
    explicit BulkCipher(const CryptoService& service) : service_(service) {}
    ~BulkCipher();
    BulkCipher(const BulkCipher&) = delete;
    BulkCipher& operator=(const BulkCipher&) = delete;

    std::vector<std::uint8_t> encrypt(std::string_view plaintext);
    SecretText decrypt(std::span<const std::uint8_t> sealed);

private:
    struct Keyed {
        evp_cipher_ctx_st* ctx = nullptr;
        std::uint64_t generation = 0;  // of the service's key it holds; 0: none yet
    };
    evp_cipher_ctx_st* keyed(Keyed& slot, bool sealing);
    const std::uint8_t* next_nonce();

    const CryptoService& service_;
    Keyed seal_, open_;
    std::array<std::uint8_t, 12 * 64> nonces_{};  // 64 nonces drawn at once, each handed out once
    std::size_t nonces_used_ = sizeof nonces_;
};
}  // namespace crypto

// The open profile's AES-256 key, wiped when it goes.
using SessionKey = Secret<32>;

// Holds the open profile's session key, empty until the master password is verified. Closing the profile
// wipes the key for good: a closed service takes no new key.
class CryptoService {
public:
    CryptoService() = default;
    CryptoService(const CryptoService&) = delete;
    CryptoService& operator=(const CryptoService&) = delete;

    // Replaces any key held, after running encryptions finish. False when the service is closed.
    bool set_session_key(SessionKey key);
    bool has_session_key() const;
    void close();

private:
    friend std::vector<std::uint8_t> crypto::encrypt(const CryptoService&, std::string_view);
    friend SecretText crypto::decrypt(const CryptoService&, std::span<const std::uint8_t>);
    friend class crypto::BulkCipher;

    mutable std::shared_mutex lock_;
    std::optional<SessionKey> session_key_;  // SessionKey wipes itself when reset or destroyed
    std::uint64_t generation_ = 1;           // changes with every key set or dropped
    bool closed_ = false;
};

}  // namespace k5
