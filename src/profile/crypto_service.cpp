#include "profile/crypto_service.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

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
    ++generation_;
    return true;
}

bool CryptoService::has_session_key() const {
    std::shared_lock lock(lock_);
    return session_key_.has_value();
}

void CryptoService::close() {
    std::unique_lock lock(lock_);
    session_key_.reset();
    ++generation_;
    closed_ = true;
}

namespace crypto {
namespace {

// A context ready to seal (or open) under `key`, the nonce given per value.
CipherCtx keyed_context(bool sealing, const std::uint8_t* key) {
    CipherCtx ctx = new_context();
    const int init = sealing ? EVP_EncryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr)
                             : EVP_DecryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr);
    if (init != 1 || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key, nullptr, sealing ? 1 : 0) != 1)
        throw AppError::encryption(std::string("Failed to create cipher: ") + kCipherError);
    return ctx;
}

// nonce || ciphertext || tag, on a keyed context.
std::vector<std::uint8_t> seal_with(EVP_CIPHER_CTX* ctx, const std::uint8_t* nonce, std::string_view plaintext) {
    std::vector<std::uint8_t> sealed(kNonce + plaintext.size() + kTag);
    std::copy(nonce, nonce + kNonce, sealed.begin());
    if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, sealed.data()) != 1)
        throw AppError::encryption(std::string("Failed to create cipher: ") + kCipherError);
    int n = 0;
    int tail = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    if (EVP_EncryptUpdate(ctx, sealed.data() + kNonce, &n, in, static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, sealed.data() + kNonce + n, &tail) != 1 ||
        static_cast<std::size_t>(n + tail) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag, sealed.data() + kNonce + plaintext.size()) != 1)
        throw AppError::encryption(std::string("Encryption failed: ") + kCipherError);
    return sealed;
}

// The checked plain text of a value at least kNonce + kTag long, on a keyed context.
SecretText open_with(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> sealed) {
    const std::size_t text_len = sealed.size() - kNonce - kTag;
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, sealed.data()) != 1)
        throw AppError::encryption(std::string("Failed to create cipher: ") + kCipherError);
    SecretText plain;  // wiped on every way out but the one that hands a verified text on
    plain.resize(text_len);
    int n = 0;
    int tail = 0;
    std::array<std::uint8_t, kTag> tag;
    std::copy(sealed.end() - kTag, sealed.end(), tag.begin());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    bool ok = EVP_DecryptUpdate(ctx, out, &n, sealed.data() + kNonce, static_cast<int>(text_len)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, out + n, &tail) == 1;
    if (!ok) throw AppError::encryption(std::string("Decryption failed: ") + kCipherError);
    if (std::string problem = utf8_problem(plain.view()); !problem.empty())
        throw AppError::encryption("Invalid UTF-8: " + problem);
    return plain;
}

void check_length(std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kNonce + kTag) throw AppError::encryption(std::string("Decryption failed: ") + kCipherError);
}

}  // namespace

std::vector<std::uint8_t> encrypt(const CryptoService& service, std::string_view plaintext) {
    std::shared_lock lock(service.lock_);
    if (!service.session_key_) throw AppError::encryption("No session key set");
    std::array<std::uint8_t, kNonce> nonce;
    if (RAND_bytes(nonce.data(), kNonce) != 1)
        throw AppError::encryption("Encryption failed: the random source gave no bytes");
    return seal_with(keyed_context(true, service.session_key_->data()).get(), nonce.data(), plaintext);
}

SecretText decrypt(const CryptoService& service, std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kNonce) throw AppError::encryption("Invalid ciphertext length");
    std::shared_lock lock(service.lock_);
    if (!service.session_key_) throw AppError::encryption("No session key set");
    check_length(sealed);
    return open_with(keyed_context(false, service.session_key_->data()).get(), sealed);
}

BulkCipher::~BulkCipher() {
    EVP_CIPHER_CTX_free(seal_.ctx);  // wipes the expanded key
    EVP_CIPHER_CTX_free(open_.ctx);
}

// Called with the service's lock held and its key present: the slot's context, keyed again when the key changed.
EVP_CIPHER_CTX* BulkCipher::keyed(Keyed& slot, bool sealing) {
    if (slot.generation != service_.generation_) {
        EVP_CIPHER_CTX_free(std::exchange(slot.ctx, nullptr));
        slot.ctx = keyed_context(sealing, service_.session_key_->data()).release();
        slot.generation = service_.generation_;
    }
    return slot.ctx;
}

const std::uint8_t* BulkCipher::next_nonce() {
    if (nonces_used_ + kNonce > nonces_.size()) {
        if (RAND_bytes(nonces_.data(), static_cast<int>(nonces_.size())) != 1)
            throw AppError::encryption("Encryption failed: the random source gave no bytes");
        nonces_used_ = 0;
    }
    const std::uint8_t* nonce = nonces_.data() + nonces_used_;
    nonces_used_ += kNonce;  // each one used once
    return nonce;
}

std::vector<std::uint8_t> BulkCipher::encrypt(std::string_view plaintext) {
    std::shared_lock lock(service_.lock_);
    if (!service_.session_key_) throw AppError::encryption("No session key set");
    return seal_with(keyed(seal_, true), next_nonce(), plaintext);
}

SecretText BulkCipher::decrypt(std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kNonce) throw AppError::encryption("Invalid ciphertext length");
    std::shared_lock lock(service_.lock_);
    if (!service_.session_key_) throw AppError::encryption("No session key set");
    check_length(sealed);
    return open_with(keyed(open_, false), sealed);
}

}  // namespace crypto
}  // namespace k5
