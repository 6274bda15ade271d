/*
 * Seals a change batch into a back-end object and opens one again. Sealing compresses the batch
 * text with zstd and pads it to a Padmé length with sodium_pad. It then writes the header and
 * encrypts under a subkey of the sync key, with the header and the object's name as associated
 * data. Opening checks the header, then runs the same steps backwards and finally checks that the
 * batch's kind matches its name's prefix. Both sides derive the same two subkeys from the sync
 * key: number 1 encrypts, number 2 yields the key id in every header.
 */
#include "sync/sealed_object.hpp"

#include <sodium.h>
#include <zstd.h>

#include <bit>
#include <cstring>
#include <memory>

#include "sync/sync_error.hpp"

namespace k5::sync {
namespace {

constexpr std::string_view kMagic = "K5SY";
constexpr std::size_t kKeyIdBytes = 16;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// The header is 4 magic bytes, 1 format byte, 16 key-id bytes and the nonce; the nonce comes last,
// so open_batch finds it just before the ciphertext.
constexpr std::size_t kHeaderBytes = kMagic.size() + 1 + kKeyIdBytes + kNonceBytes;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kMaxPlain = std::size_t{1} << 30;  // what one object may inflate to
constexpr char kContext[crypto_kdf_CONTEXTBYTES + 1] = "K5SYNCv1";
constexpr std::string_view kNameAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

Secret<32> subkey(const SyncKey& key, std::uint64_t id) {
    Secret<32> out;
    crypto_kdf_derive_from_key(out.data(), out.size(), id, kContext, key.data());
    return out;
}

// The key id is a keyed crypto_generichash of the context bytes under subkey 2, so it changes with
// the sync key yet comes from a subkey other than the encryption subkey 1.
std::array<std::uint8_t, kKeyIdBytes> key_id(const SyncKey& key) {
    const auto id_key = subkey(key, 2);
    std::array<std::uint8_t, kKeyIdBytes> out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const std::uint8_t*>(kContext), 8, id_key.data(),
                       id_key.size());
    return out;
}

// Padmé: the length rounded so that at most about log2(log2(n)) low bits vary, and at least 1 KiB.
std::size_t padded_size(std::size_t n) {
    // The +1 leaves room for the marker byte sodium_pad always adds. Worked: n = 5000 becomes
    // 5001, e = 12 (4096 ≤ 5001 < 8192), s = bit_width(12) = 4, mask = 255, and the result is
    // 5120; any n up to 1023 yields 1024, since e = 10 and mask = 63 leave 1024 as it is.
    n = std::max<std::size_t>(n + 1, 1024);
    const int e = std::bit_width(n) - 1;
    const int s = std::bit_width(static_cast<std::size_t>(e));
    const std::size_t mask = (std::size_t{1} << (e - s)) - 1;
    return (n + mask) & ~mask;
}

std::vector<std::uint8_t> associated_data(std::span<const std::uint8_t> header, std::string_view name) {
    std::vector<std::uint8_t> ad(header.begin(), header.end());
    ad.insert(ad.end(), name.begin(), name.end());
    return ad;
}

}  // namespace

// Checks go from cheapest to costliest: bytes without the magic are no object at all, and a short
// object is flagged incomplete so it is read again next sync. The format byte must equal
// kSealFormat exactly, and the key id is compared with sodium_memcmp, in constant time.
void check_header(const SyncKey& key, std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kMagic.size() || std::memcmp(sealed.data(), kMagic.data(), kMagic.size()) != 0)
        throw SyncRefused("it is not a K5-WorkSpace sync object");
    if (sealed.size() < kHeaderBytes + kTagBytes) throw SyncRefused("it is truncated", true);
    const auto format = sealed[kMagic.size()];
    if (format < kSealFormat)
        throw SyncRefused("it has an older format (" + std::to_string(format) + ") that is no longer read");
    if (format > kSealFormat)
        throw SyncRefused("it has a newer format (" + std::to_string(format) + "): update K5-WorkSpace");
    const auto id = key_id(key);
    if (sodium_memcmp(sealed.data() + kMagic.size() + 1, id.data(), id.size()) != 0)
        throw SyncRefused("it was made with another sync key");
}

std::vector<std::uint8_t> compress_text(std::string_view text) {
    // Left uninitialised: the bound is far above what a batch compresses to, and clearing it touched every page.
    const std::size_t bound = ZSTD_compressBound(text.size());
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[bound]);
    const std::size_t size = ZSTD_compress(out.get(), bound, text.data(), text.size(), 3);
    if (ZSTD_isError(size)) throw AppError::encryption(std::string("Compression failed: ") + ZSTD_getErrorName(size));
    return {out.get(), out.get() + size};
}

std::vector<std::uint8_t> compress_batch(const ChangeBatch& batch) { return compress_text(batch_text(batch)); }

ChangeBatch decompress_batch(std::span<const std::uint8_t> plain) {
    const auto size = ZSTD_getFrameContentSize(plain.data(), plain.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxPlain)
        throw SyncRefused("its contents are malformed");
    // Written once by the decompressor: clearing it first touched megabytes of fresh pages for nothing.
    const std::unique_ptr<char[]> text(new char[size]);
    const auto got = ZSTD_decompress(text.get(), size, plain.data(), plain.size());
    if (ZSTD_isError(got) || got != size) throw SyncRefused("its contents are malformed");
    try {
        return batch_from_text({text.get(), static_cast<std::size_t>(size)});
    } catch (const AppError& e) {
        throw SyncRefused("its contents are malformed (" + e.detail() + ")");
    }
}

std::vector<std::uint8_t> seal_batch(const SyncKey& key, std::string_view name, const ChangeBatch& batch) {
    return seal_compressed(key, name, compress_batch(batch));
}

std::vector<std::uint8_t> seal_compressed(const SyncKey& key, std::string_view name,
                                          std::span<const std::uint8_t> compressed) {
    // Example: 3000 compressed bytes give a target of 3072. sodium_pad adds its marker and zeros
    // up to the next multiple of target, which is target itself because target exceeds the
    // compressed size, so `padded` equals target.
    const std::size_t target = padded_size(compressed.size());
    std::vector<std::uint8_t> plain(target);
    std::memcpy(plain.data(), compressed.data(), compressed.size());
    std::size_t padded = 0;
    sodium_pad(&padded, plain.data(), compressed.size(), target, plain.size());
    plain.resize(padded);
    std::vector<std::uint8_t> out(kHeaderBytes + plain.size() + kTagBytes);
    std::memcpy(out.data(), kMagic.data(), kMagic.size());
    out[kMagic.size()] = kSealFormat;
    const auto id = key_id(key);
    std::memcpy(out.data() + kMagic.size() + 1, id.data(), id.size());
    std::uint8_t* nonce = out.data() + kMagic.size() + 1 + kKeyIdBytes;
    // A fresh random nonce for every seal, so sealing the same pending object again on a retry
    // gives different bytes under the same name.
    randombytes_buf(nonce, kNonceBytes);
    const auto ad = associated_data({out.data(), kHeaderBytes}, name);
    const auto enc = subkey(key, 1);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kHeaderBytes, &written, plain.data(), plain.size(),
                                               ad.data(), ad.size(), nullptr, nonce, enc.data());
    return out;
}

ChangeBatch open_batch(const SyncKey& key, std::string_view name, std::span<const std::uint8_t> sealed) {
    check_header(key, sealed);
    const auto ad = associated_data(sealed.first(kHeaderBytes), name);
    const auto enc = subkey(key, 1);
    std::vector<std::uint8_t> plain(sealed.size() - kHeaderBytes - kTagBytes);
    unsigned long long length = 0;
    // A failed authentication is flagged incomplete, since a partly uploaded object fails it too,
    // so the object is read again next sync.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, sealed.data() + kHeaderBytes,
                                                   sealed.size() - kHeaderBytes, ad.data(), ad.size(),
                                                   sealed.data() + kHeaderBytes - kNonceBytes, enc.data()) != 0)
        throw SyncRefused("it was altered, truncated or renamed (authentication failed)", true);
    std::size_t unpadded = 0;
    // A block size equal to the whole length lets sodium_unpad find the marker anywhere, as a
    // Padmé length is no multiple of a fixed block.
    if (sodium_unpad(&unpadded, plain.data(), length, length) != 0) throw SyncRefused("its padding is malformed");
    ChangeBatch batch = decompress_batch({plain.data(), unpadded});
    if (!is_object_name(name) || batch.kind != kind_of_name(name))
        throw SyncRefused("its kind is not the one its name says");
    return batch;
}

std::string new_object_name(ChangeBatch::Kind kind) {
    // 26 random bytes, each cut to its low 5 bits to pick one of the 32 alphabet characters, give
    // 130 random bits; with the 4-character prefix the name has the 30 characters is_object_name
    // requires.
    std::array<std::uint8_t, 26> random{};
    randombytes_buf(random.data(), random.size());
    std::string out = kind == ChangeBatch::Kind::snapshot ? "k5s-" : "k5c-";
    for (auto r : random) out += kNameAlphabet[r & 31];
    return out;
}

bool is_object_name(std::string_view name) {
    if (name.size() != 30 || (!name.starts_with("k5c-") && !name.starts_with("k5s-"))) return false;
    return name.substr(4).find_first_not_of(kNameAlphabet) == std::string_view::npos;
}

ChangeBatch::Kind kind_of_name(std::string_view name) {
    return name.starts_with("k5s-") ? ChangeBatch::Kind::snapshot : ChangeBatch::Kind::changes;
}

}  // namespace k5::sync
