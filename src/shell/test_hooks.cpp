/*
 * Test hooks are enabled only when automation is on and K5_TEST_HOOKS_DIR is set and non-empty.
 * append_line opens the file in append mode on each call and adds one line.
 */
#include "shell/test_hooks.hpp"

#include <cstdlib>
#include <fstream>

namespace k5::shell {

std::optional<TestHooks> test_hooks_from_env(bool automation) {
    const char* dir = std::getenv("K5_TEST_HOOKS_DIR");
    if (!automation || !dir || !*dir) return std::nullopt;
    return TestHooks{dir};
}

void append_line(const std::filesystem::path& file, const std::string& line) {
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}

}  // namespace k5::shell
