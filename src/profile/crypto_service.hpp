#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

class CryptoService;

namespace crypto {
// AES-256-GCM under the session key: nonce (12 random bytes) || ciphertext || tag (16), no associated data.
// Throws AppError Encryption: "No session key set", "Failed to create cipher: ...", "Encryption failed: ...".
std::vector<std::uint8_t> encrypt(const CryptoService& service, std::string_view plaintext);
// Throws AppError Encryption: "Invalid ciphertext length" (under 12 bytes, before the key is looked at),
// "No session key set", "Decryption failed: ..." (short value, wrong key, altered value), "Invalid UTF-8: ...".
std::string decrypt(const CryptoService& service, std::span<const std::uint8_t> sealed);
}  // namespace crypto

// A 32-byte key that wipes its bytes when it goes.
class SessionKey {
public:
    static constexpr std::size_t kSize = 32;
    SessionKey() = default;
    SessionKey(const SessionKey& other) = default;
    SessionKey& operator=(const SessionKey& other) = default;
    ~SessionKey();

    std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

// Holds the open profile's session key, empty until the master password is verified. Closing the profile
// wipes the key for good: a closed service takes no new key.
class CryptoService {
public:
    CryptoService() = default;
    CryptoService(const CryptoService&) = delete;
    CryptoService& operator=(const CryptoService&) = delete;

    // Replaces any key held, after running encryptions finish. False when the service is closed.
    bool set_session_key(const SessionKey& key);
    bool has_session_key() const;
    void close();

private:
    friend std::vector<std::uint8_t> crypto::encrypt(const CryptoService&, std::string_view);
    friend std::string crypto::decrypt(const CryptoService&, std::span<const std::uint8_t>);

    mutable std::shared_mutex lock_;
    std::optional<SessionKey> session_key_;  // SessionKey wipes itself when reset or destroyed
    bool closed_ = false;
};

}  // namespace k5
