#pragma once
// Small real programs (shell scripts) put first on PATH, and environment changes undone after a test.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/files.hpp"
#include "support/scoped_env.hpp"

namespace k5::test {

inline void write_script(const std::filesystem::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

}  // namespace k5::test
