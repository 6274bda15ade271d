#pragma once
#include <cstddef>
#include <filesystem>
#include <iterator>

namespace k5::test {

// The threads this process runs now.
inline std::size_t thread_count() {
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace k5::test
