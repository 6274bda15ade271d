#pragma once
#include <string>

namespace k5 {

// "<description> (os error <n>)", the form every OS failure is shown in.
std::string os_error_text(int err);
// "Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" }"
std::string os_error_debug(int err);

}  // namespace k5
