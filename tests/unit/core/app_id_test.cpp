#include "core/app_id.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace k5 {
namespace {

// The version every part of the app reports is the one the top CMakeLists.txt declares.
TEST(AppVersion, IsTheProjectVersion) {
    std::ifstream in(std::string(K5_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    std::string s = text.str();
    ASSERT_TRUE(std::regex_search(s, m, std::regex(R"(project\(k5_workspace VERSION ([0-9.]+))")));
    EXPECT_EQ(app_version(), m[1].str());
    EXPECT_EQ(m[1].str(), "0.2.0");
}

}  // namespace
}  // namespace k5
