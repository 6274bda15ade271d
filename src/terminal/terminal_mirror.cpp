/*
 * Passes each session write into the core screen and, while shown, on to the page; one mutex
 * orders every call, so showing and output cannot interleave.
 */
#include "terminal/terminal_mirror.hpp"

#include <utility>

namespace k5 {

TerminalMirror::TerminalMirror(int cols, int rows, Send send) : screen_(cols, rows), send_(std::move(send)) {}

void TerminalMirror::output(std::string_view bytes) {
    std::lock_guard lock(mu_);
    screen_.feed(bytes);
    if (visible_) send_(bytes, false);
}

void TerminalMirror::resize(int cols, int rows) {
    std::lock_guard lock(mu_);
    screen_.resize(cols, rows);
}

void TerminalMirror::set_visible(bool visible) {
    std::lock_guard lock(mu_);
    if (visible == visible_) return;
    visible_ = visible;
    // The replay goes out under the same lock, so no output call falls between it and the bytes
    // that follow.
    if (visible) send_(screen_.replay(), true);
}

bool TerminalMirror::visible() const {
    std::lock_guard lock(mu_);
    return visible_;
}

std::string TerminalMirror::replay() const {
    std::lock_guard lock(mu_);
    return screen_.replay();
}

std::pair<int, int> TerminalMirror::size() const {
    std::lock_guard lock(mu_);
    return {screen_.cols(), screen_.rows()};
}

}  // namespace k5
