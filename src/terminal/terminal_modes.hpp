#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace k5 {

// The modes a terminal program sets that libvterm keeps to itself (or does not know), read from the same
// bytes: they go into a replay so the page's terminal answers keys, pastes and the mouse as the program
// expects, and scrolls inside the same region. Also reports the sequences the screen must act on around
// libvterm: mode 47's alternate screen, saving and restoring the cursor with CSI s and CSI u, and erasing
// the scrollback (libvterm ignores these or reads them otherwise), modes xterm.js does not have (libvterm's
// must stay off), and a full reset (which in xterm.js also drops the scrollback).
class TerminalModes {
public:
    enum class Event {
        None,
        EnterAltScreen47,
        LeaveAltScreen47,
        SaveCursor,
        RestoreCursor,
        ForeignMode,
        ClearScrollback,
        Reset
    };
    struct Step {
        std::size_t length;  // bytes up to and with the final byte of the sequence that gave `event`
        Event event;
    };
    // Reads `bytes` up to the first sequence that gives an event, or to the end.
    Step scan(std::string_view bytes);
    // The size changed: the scroll region is the whole screen again, as in xterm.js.
    void resized() { top_ = bottom_ = 0; }

    // The sequences that set the modes as they are now (not the alternate screen, the origin mode or the
    // cursor: they follow the screen's contents).
    std::string replay() const;
    bool origin() const { return origin_; }
    bool autowrap() const { return autowrap_; }
    // The scroll region's first row, 1-based; 0 when none is set.
    int top() const { return top_; }
    bool has_region() const { return top_ != 0 || bottom_ != 0; }
    // 0, or which of 47, 1047, 1049 switched to the alternate screen.
    int alt_screen() const { return alt_screen_; }

private:
    enum class State { Ground, Escape, Csi, String, StringEscape };
    Event finish_csi(char final);
    Event set_private(int mode, bool on);
    void reset();

    State state_ = State::Ground;
    std::string params_;
    char marker_ = 0;  // '?' and the like
    bool intermediate_ = false;

    bool app_cursor_ = false;
    bool origin_ = false;
    bool autowrap_ = true;
    bool app_keypad_ = false;
    bool bracketed_paste_ = false;
    bool focus_events_ = false;
    bool insert_ = false;
    bool newline_ = true;  // the page's terminal turns line feeds into new lines, and so does ours
    int mouse_ = 0;        // 0 or 9, 1000, 1002, 1003
    int mouse_encoding_ = 0;
    int top_ = 0, bottom_ = 0;  // the scroll region, 1-based; 0: not set
    int alt_screen_ = 0;
};

}  // namespace k5
