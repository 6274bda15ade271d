#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/app_id.hpp"
#include "shell/asset_table.hpp"

namespace k5::shell {

struct AppIdentity {
    std::string product_name = "K5-WorkSpace";
    std::string version = app_version();
    std::string package_name = "k5-workspace";
    std::string description = "Unified Developer Workspace";
    std::string identifier;  // names the app data directory
};

// The one window. Settings not listed keep GTK's and WebKit's defaults.
struct WindowConfig {
    std::string label = "main";
    std::string entry = "/index.html";
    std::string title = "K5-WorkSpace \u2014 Unified Developer Workspace";
    int width = 1280;
    int height = 800;
    int min_width = 800;
    int min_height = 600;
    bool decorated = false;     // the page's navigation bar is the title bar; we add the resize edges
    bool transparent = true;    // the page draws its own rounded frame
    bool zoom_hotkeys = false;  // zoom is the page's own
    bool file_drop = true;      // accepted, but never allowed to navigate the view away
    bool developer_tools = false;
};

inline constexpr int kIconSize = 32;

// Everything the host needs before the first page loads; built once, never changed.
struct AppContext {
    AppIdentity identity;
    WindowConfig window;
    std::vector<std::uint8_t> icon_rgba;  // kIconSize x kIconSize, straight RGBA, rows top to bottom
    std::span<const EmbeddedFile> files;
};

// Throws when the embedded table lacks the window's entry page.
AppContext build_app_context(std::span<const EmbeddedFile> files);

// The 32 x 32 window icon: a dark round badge, a violet terminal outline, a prompt and "K5".
std::vector<std::uint8_t> draw_window_icon();

struct ThreadOutcome {
    int create_error = 0;           // errno when the thread could not be started
    bool ended_abnormally = false;  // the function threw
};

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it.
ThreadOutcome run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

}  // namespace k5::shell
