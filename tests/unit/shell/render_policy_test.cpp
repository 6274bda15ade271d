/*
 * Checks whether WebKit's DMA-BUF renderer is used. It covers how a DRI folder and
 * LIBGL_ALWAYS_SOFTWARE decide software rendering, and the decision table over driver, software
 * and two environment variables. It also checks how those facts are read from proc and sys trees,
 * and how applying the choice rewrites WEBKIT_DISABLE_DMABUF_RENDERER.
 */
#include "shell/render_policy.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace k5::shell {
namespace {

TEST(RenderPolicy, SoftwareUnlessARenderNodeIsUsable) {
    test::TempDir dir;
    // The variable is removed first so only the folder decides: a missing folder, an empty one, or
    // one with only card0 all mean software, and renderD128 turns it off.
    test::ScopedEnv no_force("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
    EXPECT_TRUE(gl_renders_in_software(dir.path() / "missing"));
    EXPECT_TRUE(gl_renders_in_software(dir.path()));
    std::ofstream(dir.path() / "card0");  // a display node alone does not render
    EXPECT_TRUE(gl_renders_in_software(dir.path()));
    std::ofstream(dir.path() / "renderD128");
    EXPECT_FALSE(gl_renders_in_software(dir.path()));

    // The variable overrides the folder both ways: "1" forces software although renderD128 exists,
    // and "0" keeps hardware; the later ScopedEnv replaces the value within the same scope.
    test::ScopedEnv forced("LIBGL_ALWAYS_SOFTWARE", "1");
    EXPECT_TRUE(gl_renders_in_software(dir.path()));
    test::ScopedEnv off("LIBGL_ALWAYS_SOFTWARE", "0");
    EXPECT_FALSE(gl_renders_in_software(dir.path()));
}

TEST(RenderPolicy, DmaBufRendererDecisionTable) {
    using std::nullopt;
    struct Case {
        bool nvidia, software;
        std::optional<std::string> webkit_disable, forced;
        bool dmabuf;
        const char* reason;
    };
    // A K5_DMABUF_RENDERER of exactly "on" or "off" beats every other fact. Any other value, even
    // "ON", is ignored and named in the reason. The nvidia driver's reason wins even when software
    // rendering also holds. WEBKIT_DISABLE_DMABUF_RENDERER disables unless it is "0", so an empty
    // value disables too.
    const Case cases[] = {
        {false, false, nullopt, nullopt, true, "on"},
        {true, false, nullopt, nullopt, false, "off on NVIDIA's proprietary driver"},
        {false, true, nullopt, nullopt, false, "off, as OpenGL renders in software"},
        {true, true, nullopt, nullopt, false, "off on NVIDIA's proprietary driver"},
        {false, false, "1", nullopt, false, "off, as WEBKIT_DISABLE_DMABUF_RENDERER asks"},
        {false, false, "", nullopt, false, "off, as WEBKIT_DISABLE_DMABUF_RENDERER asks"},  // WebKit reads any but "0"
        {false, false, "0", nullopt, true, "on"},
        {true, true, "1", "on", true, "on, as K5_DMABUF_RENDERER=on asks"},
        {false, false, nullopt, "off", false, "off, as K5_DMABUF_RENDERER=off asks"},
        {false, false, "0", "off", false, "off, as K5_DMABUF_RENDERER=off asks"},
        {false, false, nullopt, "yes", true, "on (K5_DMABUF_RENDERER=yes ignored: on or off)"},
        {true, false, nullopt, "ON", false,
         "off on NVIDIA's proprietary driver (K5_DMABUF_RENDERER=ON ignored: on or off)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("nvidia ") + (c.nvidia ? "1" : "0") + " software " + (c.software ? "1" : "0") +
                     " webkit " + c.webkit_disable.value_or("-") + " forced " + c.forced.value_or("-"));
        // The facts go in as nvidia driver, software rendering, WebKit's variable and the forced
        // value, in that order.
        RendererChoice choice = choose_dmabuf_renderer({c.nvidia, c.software, c.webkit_disable, c.forced});
        EXPECT_EQ(choice.dmabuf, c.dmabuf);
        EXPECT_EQ(choice.reason, c.reason);
    }
}

TEST(RenderPolicy, FactsFindTheNvidiaDriverAndTheVariables) {
    test::TempDir proc, sys;
    test::ScopedEnv webkit("WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt);
    test::ScopedEnv forced("K5_DMABUF_RENDERER", "off");
    // With empty proc and sys trees no driver is found. The variables still come from the
    // environment: the removed WebKit one as nullopt, K5_DMABUF_RENDERER as its text.
    RendererFacts none = read_renderer_facts(proc.path(), sys.path());
    EXPECT_FALSE(none.nvidia_driver);
    EXPECT_EQ(none.webkit_disable, std::nullopt);
    EXPECT_EQ(none.forced, "off");

    // Either sign alone finds the driver: a module/nvidia folder under sys, or
    // driver/nvidia/version under proc. The first is removed before the second is tried.
    std::filesystem::create_directories(sys.path() / "module/nvidia");
    EXPECT_TRUE(read_renderer_facts(proc.path(), sys.path()).nvidia_driver);
    std::filesystem::remove_all(sys.path() / "module");
    std::filesystem::create_directories(proc.path() / "driver/nvidia");
    std::ofstream(proc.path() / "driver/nvidia/version") << "NVRM version: 535.183.01\n";
    EXPECT_TRUE(read_renderer_facts(proc.path(), sys.path()).nvidia_driver);
}

TEST(RenderPolicy, AppliedChoiceSetsWebKitsVariable) {
    test::ScopedEnv webkit("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    {
        test::ScopedEnv forced("K5_DMABUF_RENDERER", "on");
        // Forced on, applying removes WebKit's variable even though it was "1".
        EXPECT_TRUE(apply_dmabuf_renderer_policy().dmabuf);
        EXPECT_EQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);
    }
    // The apply above removed the variable, so finding "1" afterwards shows that applying "off"
    // sets it again.
    test::ScopedEnv forced("K5_DMABUF_RENDERER", "off");
    EXPECT_FALSE(apply_dmabuf_renderer_policy().dmabuf);
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
}

}  // namespace
}  // namespace k5::shell
