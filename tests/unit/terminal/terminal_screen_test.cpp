#include "terminal/terminal_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_mirror.hpp"

namespace k5 {
namespace {

constexpr std::string_view kReset = "\x1b\x63";  // RIS

std::string lines(int count, const std::string& prefix = "line ") {
    std::string out;
    for (int i = 0; i < count; ++i) out += prefix + std::to_string(i) + "\r\n";
    return out;
}

// A replay fed into a fresh screen of the same size gives that screen the same state: its own replay is
// the same text, byte for byte.
TEST(TerminalScreen, AReplayRebuildsTheSameState) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"plain lines and scrollback", lines(100)},
        {"colours and attributes",
         "\x1b[1;31mbold red\x1b[0m \x1b[4;38;5;200mpalette\x1b[0m \x1b[7;48;2;10;20;30mrgb\x1b[0m "
         "\x1b[3;9mx\x1b[m\r\n"},
        {"the pen stays set", "\x1b[32mgreen and still"},
        {"wide and combining characters", "日本語 e\xcc\x81t\xc3\xa9 \xf0\x9f\x98\x80 end\r\n"},
        {"gaps and coloured erasure", "a\x1b[10Cb\r\n\x1b[41m\x1b[K\x1b[m\r\nx\x1b[44m\x1b[5X\x1b[m"},
        {"the alternate screen keeps the primary one",
         lines(40) + "prompt$ \x1b[?1049h\x1b[H\x1b[2Jvim screen\x1b[5;3H\x1b[?1h\x1b="},
        {"scroll region and modes", lines(5) + "\x1b[3;10r\x1b[?2004h\x1b[?1000h\x1b[?1006h\x1b[?25l\x1b[7;4H"},
        {"origin mode", "\x1b[5;20r\x1b[?6h\x1b[3;2Hin region"},
        {"a title", "\x1b]0;user@host: ~/work\x07text"},
        {"a full-width line", std::string(120, 'w') + "next"},
        {"mode 47's alternate screen", lines(40) + "\x1b[?47h\x1b[2;3Hother screen"},
        {"back from mode 47's", lines(40) + "\x1b[?1049hother\x1b[?47lback"},
        {"lines deleted and inserted in a region", lines(40) + "\x1b[5;20r\x1b[8H\x1b[3M\x1b[2Lnew\x1b[4S\x1b[2T"},
        {"characters inserted and deleted", "abcdefghij\x1b[4G\x1b[3@XY\x1b[2P\x1b[4h12\x1b[4l"},
        {"a guarded cell kept from selective erasure", "ab\x1b[1\"qcd\x1b[0\"qef\x1b[?2K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen original(120, 30);
        original.feed(c.bytes);
        TerminalScreen rebuilt(120, 30);
        rebuilt.feed(original.replay());
        EXPECT_EQ(rebuilt.replay(), original.replay());
    }
}

// `length` characters that tell where in the line each one stands.
std::string long_line(const std::string& name, std::size_t length) {
    std::string out = name + ":";
    while (out.size() < length) out += static_cast<char>('a' + out.size() % 26);
    return out.substr(0, length);
}

// A line that wrapped is replayed as one line: the same screen is rebuilt from it at the same width, and a
// screen of another width (the page's terminal after a resize, or a new session that starts with the old
// one's replay) holds it whole, re-flowed to its width. The cursor is left where the program left it,
// waiting at the edge when it was.
TEST(TerminalScreen, AWrappedLineIsReplayedAsOneLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> whole;  // drawn as they are, with no line break inside, at every width
    };
    std::string scrolled;
    std::vector<std::string> scrolled_whole;
    for (int i = 0; i < 30; ++i) {
        scrolled += long_line("scrolled " + std::to_string(i), 200) + "\r\n";
        if (i > 0) scrolled_whole.push_back(long_line("scrolled " + std::to_string(i - 1), 200) + "\r\n");
    }
    const std::vector<Case> cases = {
        {"a line three rows long",
         "$ " + long_line("long", 230) + "\r\n$ ",
         {"$ " + long_line("long", 230) + "\r\n$ "}},
        {"a line exactly the width", long_line("edge", 80) + "\r\nnext", {long_line("edge", 80) + "\r\nnext"}},
        {"a line the width that goes on", long_line("on", 80) + "more", {long_line("on", 80) + "more"}},
        {"the cursor waiting at the edge", long_line("wait", 160), {}},
        {"a wide character that did not fit", long_line("wide", 79) + "日x", {long_line("wide", 79) + "日x"}},
        {"in colour", "\x1b[31m" + long_line("red", 300) + "\x1b[m", {"\x1b[0m\x1b[0;31m"}},
        {"wrapped lines in the scrollback", scrolled, scrolled_whole},
        {"ordinary short lines", lines(3) + "end", {lines(3) + "end"}},
        {"a wrapped line cut by an erasure", long_line("cut", 100) + "\x1b[2K\r\n", {long_line("cut", 80) + "\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen original(80, 10);
        original.feed(c.bytes);
        for (int cols : {80, 50, 130}) {
            SCOPED_TRACE(cols);
            TerminalScreen other(cols, 10);
            other.feed(original.replay());
            std::string replay = other.replay();
            for (const auto& whole : c.whole) EXPECT_NE(replay.find(whole), std::string::npos) << replay;
            if (cols != 80) continue;
            EXPECT_EQ(replay, original.replay());
            original.feed("Z"), other.feed("Z");  // the next character goes where it went in the original
            EXPECT_EQ(other.replay(), original.replay());
        }
    }
}

// At a new width the screen's lines are wrapped again, as the page's terminal re-flows them: a line that
// wrapped stays whole (on the screen and across its edge with the scrollback), lines that fit keep their
// rows, and the cursor stays on the character it was on.
TEST(TerminalScreen, AResizeReflowsWrappedLines) {
    struct Case {
        const char* name;
        std::string bytes, then;  // `then` is written after the resizes
        std::vector<std::string> whole;
    };
    std::string scrolled, scrolled_whole;
    for (int i = 0; i < 30; ++i) scrolled += long_line("scrolled " + std::to_string(i), 200) + "\r\n";
    std::string mid = long_line("mid", 200);
    std::string mid_typed = mid;
    mid_typed[90] = 'Z';
    const std::vector<Case> cases = {
        {"a line three rows long",
         "$ " + long_line("long", 230) + "\r\n$ ",
         "",
         {"$ " + long_line("long", 230) + "\r\n$ "}},
        {"wrapped lines in the scrollback", scrolled, "", {scrolled.substr(0, scrolled.size() - 2)}},
        {"the cursor inside a wrapped line", mid + "\x1b[2;11H", "Z", {mid_typed}},
        {"short lines and the cursor after them", lines(3) + "$ ", "typed", {lines(3) + "$ typed"}},
        {"a wide character that did not fit", long_line("wide", 79) + "日本x", "", {long_line("wide", 79) + "日本x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen screen(80, 10);
        screen.feed(c.bytes);
        for (int cols : {50, 130, 80, 33}) {
            SCOPED_TRACE(cols);
            screen.resize(cols, 10);
            TerminalScreen rebuilt(cols, 10);
            rebuilt.feed(screen.replay());
            EXPECT_EQ(rebuilt.replay(), screen.replay());
        }
        screen.feed(c.then);
        std::string replay = screen.replay();
        for (const auto& whole : c.whole) EXPECT_NE(replay.find(whole), std::string::npos) << replay;
    }
}

TEST(TerminalScreen, EmptyCellsAreSteppedOverNotFilledWithSpaces) {
    TerminalScreen screen(80, 5);
    screen.feed("a\x1b[5Cb\x1b[41m\x1b[3X\x1b[m");
    std::string replay = screen.replay();
    EXPECT_NE(replay.find("a\x1b[5Cb\x1b[0;41m\x1b[3X\x1b[0m"), std::string::npos) << replay;
}

TEST(TerminalScreen, ScrollbackIsBoundedAndErasable) {
    TerminalScreen screen(80, 24);
    screen.feed(lines(static_cast<int>(TerminalScreen::kScrollbackLines) * 40 + 500));
    EXPECT_EQ(screen.scrollback_lines(), TerminalScreen::kScrollbackLines);  // in one write of some megabytes
    std::string replay = screen.replay();
    EXPECT_EQ(replay.find("line 390476\r\n"), std::string::npos);  // the oldest went first
    EXPECT_NE(replay.find("line 390477\r\n"), std::string::npos);

    screen.feed("\x1b[H\x1b[2J\x1b[3J");
    EXPECT_EQ(screen.scrollback_lines(), 0u);
    EXPECT_EQ(screen.scrollback_bytes(), 0u);
    screen.feed(lines(30));
    screen.feed(kReset);  // a full reset drops the scrollback too, as xterm.js does
    EXPECT_EQ(screen.scrollback_lines(), 0u);

    // A reset on the alternate screen ends it, as xterm.js's does: the lines after it scroll into the scrollback.
    screen.feed("\x1b[?1049hless" + std::string(kReset) + lines(30));
    EXPECT_EQ(screen.scrollback_lines(), 7u);
}

TEST(TerminalScreen, AResizeMovesLinesBetweenScreenAndScrollback) {
    TerminalScreen screen(80, 10);
    screen.feed(lines(15));
    std::size_t before = screen.scrollback_lines();
    screen.resize(80, 20);  // taller: lines come back down from the scrollback
    EXPECT_LT(screen.scrollback_lines(), before);
    std::string replay = screen.replay();
    EXPECT_NE(replay.find("line 0\r\n"), std::string::npos);
    screen.resize(100000, 100000);  // beyond any screen: cut to the largest one
    EXPECT_EQ(screen.cols(), TerminalScreen::kMaxCols);
    EXPECT_EQ(screen.rows(), TerminalScreen::kMaxRows);

    TerminalScreen rebuilt(TerminalScreen::kMaxCols, TerminalScreen::kMaxRows);
    rebuilt.feed(screen.replay());
    EXPECT_EQ(rebuilt.replay(), screen.replay());
}

// Around a resize the cursor, a saved cursor or an erasure may point past the new size: nothing is written
// outside the screen (libvterm's own screen did, and crashed), and the replay still rebuilds the state.
TEST(TerminalScreen, AResizeLeavesNothingPointingOutside) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::vector<Case> cases = {
        {"a saved cursor restored and inserting", "\x1b[100;200H\x1b7\x1b[4h",
         "\x1b"
         "8e\xcc\x81"},
        {"a filled screen erased", "\x1b#8", "\x1b[1K\x1b[?K\x1b[2K"},
        {"a scroll region below the new bottom", "\x1b[20;30r\x1b[25H", "\x1b[3Lx\x1b[2Mline\r\n"},
        {"on the alternate screen", lines(50) + "\x1b[?1049h\x1b[30;70Hvim", "\x1b[?1049lback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen screen(80, 30);
        screen.feed(c.before);
        screen.resize(38, 7);
        screen.feed(c.after);
        screen.resize(90, 40);
        TerminalScreen rebuilt(90, 40);
        rebuilt.feed(screen.replay());
        EXPECT_EQ(rebuilt.replay(), screen.replay());
    }
}

TEST(TerminalMirror, AHiddenTerminalSendsNothingAndShowsItsReplayThenLiveBytes) {
    std::vector<std::pair<std::string, bool>> sent;
    TerminalMirror mirror(80, 24, [&](std::string_view bytes, bool fresh) { sent.emplace_back(bytes, fresh); });
    mirror.output("one\r\n");
    mirror.set_visible(false);
    mirror.output("two\r\n");
    mirror.set_visible(false);
    ASSERT_EQ(sent.size(), 1u);
    mirror.set_visible(true);
    mirror.output("three");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[1].second);
    EXPECT_TRUE(sent[1].first.starts_with(kReset));
    EXPECT_NE(sent[1].first.find("one\r\ntwo\r\n"), std::string::npos);
    EXPECT_EQ(sent[2], std::make_pair(std::string("three"), false));
}

}  // namespace
}  // namespace k5
