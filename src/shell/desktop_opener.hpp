#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "shell/test_hooks.hpp"

namespace k5::shell {

// The addresses the page may hand to the desktop: "http://*", "https://*", "mailto:*", "tel:*".
bool url_in_open_scope(std::string_view url);

// The host's own opener for navigation and external links: "xdg-open <url>" started without a shell and
// not waited for. Only addresses within the scope leave the app.
class DesktopOpener {
public:
    explicit DesktopOpener(std::optional<TestHooks> hooks = std::nullopt) : hooks_(std::move(hooks)) {}
    // Throws PlainError: "Not allowed to open url {}" outside the scope, "Failed to open URL: {}" when
    // xdg-open cannot be started.
    void open(const std::string& url) const;

private:
    std::optional<TestHooks> hooks_;
};

}  // namespace k5::shell
