#pragma once
#include <string_view>

#include "core/secret.hpp"

namespace k5::sync {

// The 256-bit key every device of one profile shares; the back-end never sees it.
using SyncKey = Secret<32>;

SyncKey new_sync_key();
// The key as the code shown once to copy: the grouped form of the archive's recovery key (60 characters of
// Crockford's Base32 with a checksum, groups of four joined by "-").
SecretText sync_key_code(const SyncKey& key);
// Takes the code with or without dashes, in either case. Throws AppError Validation: "Sync key is not
// valid: ..." for a wrong length or character, or a checksum that does not match (a mistyped character).
SyncKey parse_sync_key(std::string_view code);

}  // namespace k5::sync
