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

namespace k5 {

class CryptoService;

namespace crypto {
// AES-256-GCM under the session key: nonce (12 random bytes) || ciphertext || tag (16), no associated data.
// Throws AppError Encryption: "No session key set", "Failed to create cipher: ...", "Encryption failed: ...".
std::vector<std::uint8_t> encrypt(const CryptoService& service, std::string_view plaintext);
// Throws AppError Encryption: "Invalid ciphertext length" (under 12 bytes, before the key is looked at),
// "No session key set", "Decryption failed: ..." (short value, wrong key, altered value), "Invalid UTF-8: ...".
SecretText decrypt(const CryptoService& service, std::span<const std::uint8_t> sealed);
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

    mutable std::shared_mutex lock_;
    std::optional<SessionKey> session_key_;  // SessionKey wipes itself when reset or destroyed
    bool closed_ = false;
};

}  // namespace k5
