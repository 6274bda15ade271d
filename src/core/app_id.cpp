#include "core/app_id.hpp"

namespace k5 {

const char* app_version() { return K5_VERSION; }

}  // namespace k5
