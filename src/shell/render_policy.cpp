/*
 * Decides whether WebKit's DMA-BUF renderer is used. read_renderer_facts gathers the environment
 * and driver facts, choose_dmabuf_renderer ranks them without I/O, and
 * apply_dmabuf_renderer_policy sets WEBKIT_DISABLE_DMABUF_RENDERER to match and logs the reason.
 */
#include "shell/render_policy.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/log.hpp"

namespace k5::shell {

namespace {

constexpr const char* kWebKitDisable = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kForce = "K5_DMABUF_RENDERER";

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

bool gl_renders_in_software(const std::filesystem::path& dri_dir) {
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Any non-empty value other than "0" forces software rendering.
    if (forced && *forced && std::string_view(forced) != "0") return true;
    std::error_code ec;
    // A missing or unreadable directory ends the loop and counts as software; one render node this
    // process can both read and write is enough for hardware.
    for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0)
            return false;
    }
    return true;
}

RendererChoice choose_dmabuf_renderer(const RendererFacts& facts) {
    // The override comes first, then WebKit's variable, the NVIDIA driver and software GL. E.g.
    // forced "yes" on NVIDIA gives off, with the ignored value noted in the reason.
    if (facts.forced == "on") return {true, "on, as K5_DMABUF_RENDERER=on asks"};
    if (facts.forced == "off") return {false, "off, as K5_DMABUF_RENDERER=off asks"};
    const std::string ignored = facts.forced ? " (K5_DMABUF_RENDERER=" + *facts.forced + " ignored: on or off)" : "";
    // WebKit's own reading of its variable: set to anything but "0" switches the renderer off.
    if (facts.webkit_disable && *facts.webkit_disable != "0")
        return {false, "off, as WEBKIT_DISABLE_DMABUF_RENDERER asks" + ignored};
    if (facts.nvidia_driver) return {false, "off on NVIDIA's proprietary driver" + ignored};
    if (facts.software_gl) return {false, "off, as OpenGL renders in software" + ignored};
    return {true, "on" + ignored};
}

RendererFacts read_renderer_facts(const std::filesystem::path& proc, const std::filesystem::path& sys) {
    std::error_code ec;
    RendererFacts facts;
    // Either path shows the driver; a check that fails counts as absent.
    facts.nvidia_driver = std::filesystem::exists(proc / "driver/nvidia/version", ec) ||
                          std::filesystem::exists(sys / "module/nvidia", ec);
    facts.software_gl = gl_renders_in_software();
    facts.webkit_disable = env(kWebKitDisable);
    facts.forced = env(kForce);
    return facts;
}

RendererChoice apply_dmabuf_renderer_policy() {
    RendererChoice choice = choose_dmabuf_renderer(read_renderer_facts());
    // Unsetting also removes any value the user gave, so WebKit follows this choice.
    if (choice.dmabuf)
        ::unsetenv(kWebKitDisable);
    else
        ::setenv(kWebKitDisable, "1", 1);
    log_out("🖥️ [renderer] WebKit's DMA-BUF renderer " + choice.reason);
    return choice;
}

}  // namespace k5::shell
