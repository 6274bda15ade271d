#pragma once
#include <optional>
#include <string>

#include "shell/test_hooks.hpp"

namespace k5::shell {

// Where the host sends addresses that leave the app (clicked links, the page's open_url): the core's link
// opener, so the scope (http, https, mailto, tel) and the texts are the same as for the "open_url" command.
// With test hooks, an address in scope is recorded instead of opened.
class DesktopOpener {
public:
    explicit DesktopOpener(std::optional<TestHooks> hooks = std::nullopt) : hooks_(std::move(hooks)) {}
    // Throws PlainError "Failed to open URL: {}".
    void open(const std::string& url) const;

private:
    std::optional<TestHooks> hooks_;
};

}  // namespace k5::shell
