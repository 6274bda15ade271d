#pragma once
#include <string>
#include <string_view>

namespace k5 {

// `text` as one word for any POSIX shell: inside single quotes nothing is special but the quote itself.
std::string shell_quoted(std::string_view text);

}  // namespace k5
