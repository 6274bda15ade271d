#pragma once
#include <string_view>

namespace k5::arkseal {

// The four fixed texts that bind derived keys and the wrapped data key to this container format.
// They are part of the format: changing one makes every existing container unreadable.
inline constexpr std::string_view kContainerContextLabel = "k5-container1";  // info of the key-encryption key
inline constexpr std::string_view kKeyWrapLabel = "k5-dek-wrap-v1";          // associated data of the key wrap
inline constexpr std::string_view kMetadataStreamLabel = "k5-stream-meta";   // info of the metadata nonce prefix
inline constexpr std::string_view kContentStreamLabel = "k5-stream-dat";     // info of the content nonce prefix

static_assert(kContainerContextLabel.size() == 13);
static_assert(kKeyWrapLabel.size() == 14);
static_assert(kMetadataStreamLabel.size() == 14);
static_assert(kContentStreamLabel.size() == 13);

}  // namespace k5::arkseal
