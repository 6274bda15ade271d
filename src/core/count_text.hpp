#pragma once
#include <cstddef>
#include <string>

namespace k5 {

// A count as limits name it in errors: "100,000" for 100000.
std::string grouped_count(std::size_t n);

}  // namespace k5
