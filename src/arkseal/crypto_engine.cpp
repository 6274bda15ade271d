/*
 * Handles the container's keys and its chunk encryption. A key-encryption key is derived from the
 * recovery secret and the header salt with HKDF-SHA256, and it seals the data key with
 * XChaCha20-Poly1305, with a fixed label as associated data. Each chunk is sealed with the data
 * key under a nonce built from a 20-byte per-stream prefix and a 4-byte counter, with one
 * associated byte that marks the final chunk. The low-level seal and open take explicit counters
 * for parallel use, while encrypt_chunk and decrypt_chunk draw them from the object's own counter
 * in stream order.
 */
#include "arkseal/crypto_engine.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/format_labels.hpp"
#include "core/os_error.hpp"

namespace k5::arkseal {

namespace {

// Function-local static initialisation runs sodium_init once, even with concurrent callers, and a
// failure is remembered so every later call throws.
void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium failed to initialise");
}

// HKDF-SHA256 (RFC 5869); no salt means the RFC's default of HashLen zero bytes.
void hkdf_sha256(const std::uint8_t* ikm, std::size_t ikm_len, const std::uint8_t* salt, std::size_t salt_len,
                 std::string_view info, std::uint8_t* out, std::size_t out_len) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    if (!kdf) throw std::runtime_error("HKDF is not available");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    if (!ctx) throw std::runtime_error("HKDF context allocation failed");
    // Five slots fit digest, key, optional salt, info and the terminator. Without a salt only four
    // are used, and leaving out the salt parameter leaves OpenSSL to apply HKDF's zero-filled
    // default.
    OSSL_PARAM params[5];
    OSSL_PARAM* p = params;
    char digest[] = "SHA256";
    *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm), ikm_len);
    if (salt) *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt), salt_len);
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
    *p = OSSL_PARAM_construct_end();
    if (EVP_KDF_derive(ctx.get(), out, out_len, params) != 1) throw std::runtime_error("HKDF derivation failed");
}

}  // namespace

// getrandom may return fewer bytes than asked, so the loop continues from where it stopped and
// retries after a signal interruption.
void random_bytes(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw ArksealError::other("RNG failed: " + os_error_text(errno));
        }
        done += static_cast<std::size_t>(got);
    }
}

Nonce24 random_nonce24() {
    Nonce24 n;
    random_bytes(n.data(), n.size());
    return n;
}

Key32 derive_kek(const RecoverySecret& secret, const std::array<std::uint8_t, 16>& salt) {
    Key32 kek;
    hkdf_sha256(secret.data(), secret.size(), salt.data(), salt.size(), kContainerContextLabel, kek.data(), kek.size());
    return kek;
}

NoncePrefix derive_nonce_prefix(const Key32& data_key, std::string_view stream_label) {
    std::array<std::uint8_t, 24> okm;
    hkdf_sha256(data_key.data(), data_key.size(), nullptr, 0, stream_label, okm.data(), okm.size());
    NoncePrefix prefix;
    // The counter fills the last 4 bytes of each nonce, so only 20 of the 24 derived bytes are
    // kept.
    std::copy(okm.begin(), okm.begin() + prefix.size(), prefix.begin());
    return prefix;
}

WrappedKey wrap_data_key(const Key32& kek, const Key32& data_key, const Nonce24& wrap_nonce) {
    ensure_sodium();
    std::array<std::uint8_t, 48> sealed;
    unsigned long long len = 0;
    // The 32-byte key seals to 48 bytes, which are split below into a 32-byte ciphertext and a
    // 16-byte tag to match the header's wrapped_dek and wrapped_dek_tag fields.
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &len, data_key.data(), data_key.size(),
                                                   reinterpret_cast<const unsigned char*>(kKeyWrapLabel.data()),
                                                   kKeyWrapLabel.size(), nullptr, wrap_nonce.data(), kek.data()) != 0)
        throw ArksealError::other("Failed to wrap DEK");
    if (len != sealed.size()) throw ArksealError::other("Invalid wrapped DEK length");
    WrappedKey w;
    std::copy(sealed.begin(), sealed.begin() + 32, w.wrapped_dek.begin());
    std::copy(sealed.begin() + 32, sealed.end(), w.tag.begin());
    return w;
}

Key32 unwrap_data_key(const Key32& kek, const WrappedKey& wrapped, const Nonce24& wrap_nonce) {
    ensure_sodium();
    std::array<std::uint8_t, 48> sealed;
    // Rejoins ciphertext and tag into the single buffer that libsodium verifies and decrypts. A
    // wrong recovery secret, salt or nonce fails the tag check and throws DecryptionFailed.
    std::copy(wrapped.wrapped_dek.begin(), wrapped.wrapped_dek.end(), sealed.begin());
    std::copy(wrapped.tag.begin(), wrapped.tag.end(), sealed.begin() + 32);
    Key32 dek;
    unsigned long long len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(dek.data(), &len, nullptr, sealed.data(), sealed.size(),
                                                   reinterpret_cast<const unsigned char*>(kKeyWrapLabel.data()),
                                                   kKeyWrapLabel.size(), wrap_nonce.data(), kek.data()) != 0)
        throw ArksealError::decryption_failed();
    if (len != dek.size()) throw ArksealError::other("Invalid unwrapped DEK length");
    return dek;
}

std::uint32_t ChunkCipher::take_counter() {
    // next_ is 64-bit so it can reach 2^32. Once the 4294967296 counters 0 to 0xFFFFFFFF have been
    // handed out, further calls throw instead of wrapping around and repeating a nonce.
    if (next_ > 0xFFFFFFFFull) throw ArksealError::too_many_chunks();
    return static_cast<std::uint32_t>(next_++);
}

Nonce24 ChunkCipher::nonce(std::uint32_t counter) const {
    Nonce24 n;
    std::copy(prefix_.begin(), prefix_.end(), n.begin());
    // The counter is stored big-endian after the prefix: counter 0x01020304 puts 01, 02, 03, 04 in
    // bytes 20 to 23, so each counter yields a distinct nonce within a stream.
    n[20] = static_cast<std::uint8_t>(counter >> 24);
    n[21] = static_cast<std::uint8_t>(counter >> 16);
    n[22] = static_cast<std::uint8_t>(counter >> 8);
    n[23] = static_cast<std::uint8_t>(counter);
    return n;
}

void ChunkCipher::seal(std::uint32_t counter, const std::uint8_t* plain, std::size_t n, bool is_last,
                       std::uint8_t* out) const {
    ensure_sodium();
    const Nonce24 iv = nonce(counter);
    // The one-byte associated data binds the final-chunk flag into the tag, so a chunk sealed as
    // last opens only as last, and one sealed as not last opens only as not last.
    const std::uint8_t ad = is_last ? 1 : 0;
    unsigned long long len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(out, &len, plain, n, &ad, 1, nullptr, iv.data(), key_.data()) != 0 ||
        len != n + kTagSize)
        throw ArksealError::other("Failed to encrypt chunk");
}

template <class Buffer>
void ChunkCipher::seal(std::uint32_t counter, const std::uint8_t* plain, std::size_t n, bool is_last,
                       Buffer& out) const {
    out.resize(n + kTagSize);
    seal(counter, plain, n, is_last, out.data());
}

bool ChunkCipher::open(std::uint32_t counter, const std::uint8_t* cipher, std::size_t n, bool is_last,
                       std::uint8_t* out) const {
    ensure_sodium();
    // Checked before n - kTagSize is computed, which would wrap around for shorter input.
    if (n < kTagSize) return false;
    const Nonce24 iv = nonce(counter);
    const std::uint8_t ad = is_last ? 1 : 0;
    unsigned long long len = 0;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(out, &len, nullptr, cipher, n, &ad, 1, iv.data(), key_.data()) ==
               0 &&
           len == n - kTagSize;
}

template <class Buffer>
bool ChunkCipher::open(std::uint32_t counter, const std::uint8_t* cipher, std::size_t n, bool is_last,
                       Buffer& out) const {
    // The same check here keeps the resize from wrapping around to a huge size.
    if (n < kTagSize) return false;
    out.resize(n - kTagSize);
    return open(counter, cipher, n, is_last, out.data());
}

template void ChunkCipher::seal(std::uint32_t, const std::uint8_t*, std::size_t, bool,
                                std::vector<std::uint8_t>&) const;
template void ChunkCipher::seal(std::uint32_t, const std::uint8_t*, std::size_t, bool, Bytes&) const;
template bool ChunkCipher::open(std::uint32_t, const std::uint8_t*, std::size_t, bool,
                                std::vector<std::uint8_t>&) const;
template bool ChunkCipher::open(std::uint32_t, const std::uint8_t*, std::size_t, bool, Bytes&) const;

std::vector<std::uint8_t> ChunkCipher::encrypt_chunk(const std::vector<std::uint8_t>& plain, bool is_last) {
    if (next_ > 0xFFFFFFFFull) throw ArksealError::too_many_chunks();
    std::vector<std::uint8_t> out;
    seal(static_cast<std::uint32_t>(next_), plain.data(), plain.size(), is_last, out);
    // The counter advances only after sealing succeeds, so a failed call leaves the stream
    // position unchanged.
    ++next_;
    return out;
}

std::vector<std::uint8_t> ChunkCipher::decrypt_chunk(const std::vector<std::uint8_t>& cipher, bool is_last,
                                                     std::uint64_t record_offset) {
    // Counters must match the order of sealing, since chunk 0 opens only with counter 0. Records
    // must therefore be decrypted in the order they were written, and a failure leaves next_
    // unchanged.
    if (next_ > 0xFFFFFFFFull) throw ArksealError::too_many_chunks();
    std::vector<std::uint8_t> out;
    if (!open(static_cast<std::uint32_t>(next_), cipher.data(), cipher.size(), is_last, out))
        throw ArksealError::corrupted(record_offset);
    ++next_;
    return out;
}

}  // namespace k5::arkseal
