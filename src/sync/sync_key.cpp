/*
 * Creates a random 32-byte sync key and turns it into and back from the text code a user copies,
 * using the archive's recovery-key encoding both ways.
 */
#include "sync/sync_key.hpp"

#include <sodium.h>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/recovery_key.hpp"
#include "core/app_error.hpp"

namespace k5::sync {

SyncKey new_sync_key() {
    SyncKey key;
    randombytes_buf(key.data(), key.size());
    return key;
}

SecretText sync_key_code(const SyncKey& key) {
    arkseal::RecoverySecret secret;
    secret.bytes = key.bytes;
    return arkseal::format_recovery_key(arkseal::encode_recovery_key(secret).view());
}

SyncKey parse_sync_key(std::string_view code) {
    try {
        auto secret = arkseal::parse_recovery_key(code);
        SyncKey key;
        key.bytes = secret.bytes;
        return key;
    } catch (const arkseal::ArksealError& e) {
        // A checksum mismatch gets its own message; every other parse failure gets the
        // length-and-alphabet one.
        if (e.kind() == arkseal::ArksealErrorKind::ChecksumMismatch)
            throw AppError::validation("Sync key is not valid: a character is mistyped (its checksum does not match)");
        throw AppError::validation("Sync key is not valid: it has 60 characters of 0-9 and A-Z (without I, L, O, U)");
    }
}

}  // namespace k5::sync
