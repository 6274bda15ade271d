#pragma once
#include <optional>
#include <string_view>

#include "sync/change_batch.hpp"

namespace k5::sync {

// The batch read straight from its text into its versions, when the text has the shape this build writes
// (its members in that order, spacing aside). Nothing when it differs in any way (members added, missing or
// reordered; a malformed value; nesting past 64): the general reader decides those, with its own errors.
// Whatever it reads, the general reader reads the same.
std::optional<ChangeBatch> scan_batch(std::string_view text);

}  // namespace k5::sync
