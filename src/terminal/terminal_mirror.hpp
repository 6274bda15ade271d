#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "terminal/terminal_screen.hpp"

namespace k5 {

// What stands between a session's output and the page: every byte goes into the core's TerminalScreen,
// and only while the page shows the terminal do the bytes go on to it. Showing it again sends the
// screen's replay first; the switch and the bytes take one lock, so the page gets the replay and then
// every later byte, none twice and none missing. Thread-safe.
class TerminalMirror {
public:
    // Hands bytes to the page, under the mirror's lock; `fresh` marks a replay, which starts the page's
    // terminal over. Must not call back into the mirror.
    using Send = std::function<void(std::string_view bytes, bool fresh)>;

    TerminalMirror(int cols, int rows, Send send);

    // The session wrote `bytes`.
    void output(std::string_view bytes);
    void resize(int cols, int rows);
    // A terminal starts shown; hiding it stops its bytes, showing it sends the replay.
    void set_visible(bool visible);
    bool visible() const;
    // What brings a fresh terminal to this one's state (see TerminalScreen::replay), and its size.
    std::string replay() const;
    std::pair<int, int> size() const;

private:
    mutable std::mutex mu_;
    TerminalScreen screen_;
    Send send_;
    bool visible_ = true;
};

}  // namespace k5
