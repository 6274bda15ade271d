#include "profile/crypto_service.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "core/app_error.hpp"

namespace k5 {

namespace {

constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;
// The cipher's failure text names no cause, so a wrong key and an altered value look the same.
constexpr const char* kCipherError = "aead::Error";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx new_context() {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw AppError::encryption("Failed to create cipher: out of memory");
    return ctx;
}

// Fetched once: EVP_aes_256_gcm() looks the cipher up among the providers again on every use, which cost
// as much as sealing a short value (a first sync seals tens of thousands). None fails the init that uses it.
const EVP_CIPHER* aes_256_gcm() {
    static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr), &EVP_CIPHER_free);
    return cipher.get();
}

// "invalid utf-8 sequence from index N" for the first ill-formed sequence, or "" when the text is well formed.
std::string utf8_problem(std::string_view s) {
    int32_t i = 0;
    const auto len = static_cast<int32_t>(s.size());
    while (i < len) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s.data(), i, len, c);
        if (c < 0) return "invalid utf-8 sequence from index " + std::to_string(start);
    }
    return "";
}

}  // namespace

bool CryptoService::set_session_key(SessionKey key) {
    std::unique_lock lock(lock_);
    if (closed_) return false;
    session_key_ = std::move(key);
    return true;
}

bool CryptoService::has_session_key() const {
    std::shared_lock lock(lock_);
    return session_key_.has_value();
}

void CryptoService::close() {
    std::unique_lock lock(lock_);
    session_key_.reset();
    closed_ = true;
}

namespace crypto {

std::vector<std::uint8_t> encrypt(const CryptoService& service, std::string_view plaintext) {
    std::shared_lock lock(service.lock_);
    if (!service.session_key_) throw AppError::encryption("No session key set");

    std::vector<std::uint8_t> sealed(kNonce + plaintext.size() + kTag);
    if (RAND_bytes(sealed.data(), kNonce) != 1)
        throw AppError::encryption("Encryption failed: the random source gave no bytes");
    CipherCtx ctx = new_context();
    if (EVP_EncryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, service.session_key_->data(), sealed.data()) != 1)
        throw AppError::encryption(std::string("Failed to create cipher: ") + kCipherError);
    int n = 0;
    int tail = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    if (EVP_EncryptUpdate(ctx.get(), sealed.data() + kNonce, &n, in, static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), sealed.data() + kNonce + n, &tail) != 1 ||
        static_cast<std::size_t>(n + tail) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, sealed.data() + kNonce + plaintext.size()) != 1)
        throw AppError::encryption(std::string("Encryption failed: ") + kCipherError);
    return sealed;
}

SecretText decrypt(const CryptoService& service, std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kNonce) throw AppError::encryption("Invalid ciphertext length");
    std::shared_lock lock(service.lock_);
    if (!service.session_key_) throw AppError::encryption("No session key set");
    if (sealed.size() < kNonce + kTag) throw AppError::encryption(std::string("Decryption failed: ") + kCipherError);

    const std::size_t text_len = sealed.size() - kNonce - kTag;
    CipherCtx ctx = new_context();
    if (EVP_DecryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, service.session_key_->data(), sealed.data()) != 1)
        throw AppError::encryption(std::string("Failed to create cipher: ") + kCipherError);
    SecretText plain;  // wiped on every way out but the one that hands a verified text on
    plain.resize(text_len);
    int n = 0;
    int tail = 0;
    std::array<std::uint8_t, kTag> tag;
    std::copy(sealed.end() - kTag, sealed.end(), tag.begin());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    bool ok = EVP_DecryptUpdate(ctx.get(), out, &n, sealed.data() + kNonce, static_cast<int>(text_len)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out + n, &tail) == 1;
    if (!ok) throw AppError::encryption(std::string("Decryption failed: ") + kCipherError);
    if (std::string problem = utf8_problem(plain.view()); !problem.empty())
        throw AppError::encryption("Invalid UTF-8: " + problem);
    return plain;
}

}  // namespace crypto
}  // namespace k5
