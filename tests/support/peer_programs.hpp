// A test whose peer is missing: outside CI it skips, naming what is missing and the package that brings it;
// with CI set it fails, so a machine that lacks a peer never reports green.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace k5::test {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

// Empty when the program can run here; otherwise what is missing and what to install.
inline std::string missing_program(const std::string& path, const std::string& package) {
    if (::access(path.c_str(), X_OK) == 0) return {};
    return path + " is not installed (apt-get install " + package + ")";
}

}  // namespace k5::test

// Skips (outside CI) or fails (under CI) the current GoogleTest test when `why` is not empty; in void
// functions only.
#define K5_REQUIRE_PEER(why)                                                                       \
    do {                                                                                           \
        if (const std::string k5_why_ = (why); !k5_why_.empty()) {                                 \
            if (::k5::test::under_ci()) FAIL() << k5_why_ << " (CI is set: a missing peer fails)"; \
            GTEST_SKIP() << k5_why_;                                                               \
        }                                                                                          \
    } while (0)
