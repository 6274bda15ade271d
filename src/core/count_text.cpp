/*
 * Inserts a comma every three digits, counting from the right: 1234567 gives "1,234,567", while
 * 999 stays "999".
 */
#include "core/count_text.hpp"

namespace k5 {

std::string grouped_count(std::size_t n) {
    std::string digits = std::to_string(n);
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

}  // namespace k5
