#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sync/change_batch.hpp"
#include "sync/sync_key.hpp"

namespace k5::sync {

// A sync object as the back-end stores it:
//   "K5SY" | format (1 byte, kSealFormat) | key id (16 bytes) | nonce (24 bytes) | ciphertext and tag
// The ciphertext is XChaCha20-Poly1305 (libsodium's crypto_aead_xchacha20poly1305_ietf) over the batch's
// JSON, zstd-compressed and padded (Padmé, at least 1 KiB) so sizes say little about what is inside; the
// header and the object's name are its associated data, so an object copied under another name fails.
// The key id is a keyed hash that tells another key's objects apart without revealing anything of it.
inline constexpr std::uint8_t kSealFormat = 1;

std::vector<std::uint8_t> seal_batch(const SyncKey& key, std::string_view name, const ChangeBatch& batch);
// The same for a batch compressed already.
std::vector<std::uint8_t> seal_compressed(const SyncKey& key, std::string_view name,
                                          std::span<const std::uint8_t> compressed);
// A batch's JSON text (batch_text) zstd-compressed, as an object carries it inside its seal.
std::vector<std::uint8_t> compress_text(std::string_view text);
std::vector<std::uint8_t> compress_batch(const ChangeBatch& batch);
// Throws SyncRefused when the bytes are not a batch so compressed.
ChangeBatch decompress_batch(std::span<const std::uint8_t> compressed);
// Throws SyncRefused naming why: not a sync object, an older or newer format, another sync key, tampered or
// truncated, malformed inside, or a kind other than its name says.
ChangeBatch open_batch(const SyncKey& key, std::string_view name, std::span<const std::uint8_t> sealed);
// What its header alone tells, refused as open_batch refuses it: not a sync object, truncated, another format
// or another sync key.
void check_header(const SyncKey& key, std::span<const std::uint8_t> sealed);

// A fresh random object name: "k5c-" (changes) or "k5s-" (snapshot) and 26 lower-case Base32 characters.
std::string new_object_name(ChangeBatch::Kind kind);
bool is_object_name(std::string_view name);
ChangeBatch::Kind kind_of_name(std::string_view name);

}  // namespace k5::sync
