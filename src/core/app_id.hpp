#pragma once

namespace k5 {

// The application's id: the desktop identity and the name of its data directory.
inline constexpr const char* kAppId = "dev.k5.workspace";

}  // namespace k5
