#include "shell/desktop_opener.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/app_error.hpp"
#include "core/json.hpp"

namespace k5::shell {

bool url_in_open_scope(std::string_view url) {
    static constexpr std::array<std::string_view, 4> kPrefixes{"http://", "https://", "mailto:", "tel:"};
    for (auto prefix : kPrefixes) {
        if (url.size() < prefix.size()) continue;
        bool same = std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
        if (same) return true;
    }
    return false;
}

void DesktopOpener::open(const std::string& url) const {
    if (!url_in_open_scope(url)) throw PlainError("Not allowed to open url " + url);
    if (hooks_) {
        append_line(hooks_->opened_urls(), Json(url).dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib detaches the child itself, so nothing is left to wait for.
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw PlainError("Failed to open URL: " + message);
    }
}

}  // namespace k5::shell
