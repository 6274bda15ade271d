#pragma once
// How the web view should draw on this machine.

#include <filesystem>
#include <optional>
#include <string>

namespace k5::shell {

// True when OpenGL would run on the CPU: no usable DRM render node, or software rendering forced by the
// environment. Accelerated compositing then costs the page about 160 MiB and buys nothing.
bool gl_renders_in_software(const std::filesystem::path& dri_dir = "/dev/dri");

// What decides whether WebKit's DMA-BUF renderer is used. It shows blank or broken windows on NVIDIA's
// proprietary driver and with software GL, where other WebKitGTK applications switch it off too.
struct RendererFacts {
    bool nvidia_driver = false;
    bool software_gl = false;
    std::optional<std::string> webkit_disable;  // WEBKIT_DISABLE_DMABUF_RENDERER, as the user set it
    std::optional<std::string> forced;          // K5_DMABUF_RENDERER: "on" or "off" overrides the rest
};

struct RendererChoice {
    bool dmabuf = true;
    std::string reason;  // one clause for the diagnostic line
};

// The decision itself: no I/O, so every row of the table can be tested.
RendererChoice choose_dmabuf_renderer(const RendererFacts& facts);

// The facts of this process: its environment, and the NVIDIA kernel driver under `proc` or `sys`.
RendererFacts read_renderer_facts(const std::filesystem::path& proc = "/proc",
                                  const std::filesystem::path& sys = "/sys");

// Decides for this process and sets WebKit's variable to match; call before the first web view is made.
// Writes the choice to the diagnostic log and answers it.
RendererChoice apply_dmabuf_renderer_policy();

}  // namespace k5::shell
