#pragma once
// How the web view should draw on this machine.

#include <filesystem>

namespace k5::shell {

// True when OpenGL would run on the CPU: no usable DRM render node, or software rendering forced by the
// environment. Accelerated compositing then costs the page about 160 MiB and buys nothing.
bool gl_renders_in_software(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace k5::shell
