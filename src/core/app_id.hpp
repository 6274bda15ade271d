#pragma once

namespace k5 {

// The application's id: the desktop identity and the name of its data directory.
inline constexpr const char* kAppId = "dev.k5.workspace";

// The application's version: the project version of the top CMakeLists.txt, its one source.
const char* app_version();

}  // namespace k5
