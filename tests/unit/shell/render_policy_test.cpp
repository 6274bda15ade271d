#include "shell/render_policy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace k5::shell {
namespace {

TEST(RenderPolicy, SoftwareUnlessARenderNodeIsUsable) {
    test::TempDir dir;
    test::ScopedEnv no_force("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
    EXPECT_TRUE(gl_renders_in_software(dir.path() / "missing"));
    EXPECT_TRUE(gl_renders_in_software(dir.path()));
    std::ofstream(dir.path() / "card0");  // a display node alone does not render
    EXPECT_TRUE(gl_renders_in_software(dir.path()));
    std::ofstream(dir.path() / "renderD128");
    EXPECT_FALSE(gl_renders_in_software(dir.path()));

    test::ScopedEnv forced("LIBGL_ALWAYS_SOFTWARE", "1");
    EXPECT_TRUE(gl_renders_in_software(dir.path()));
    test::ScopedEnv off("LIBGL_ALWAYS_SOFTWARE", "0");
    EXPECT_FALSE(gl_renders_in_software(dir.path()));
}

}  // namespace
}  // namespace k5::shell
