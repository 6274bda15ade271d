"""A hidden terminal's output is parsed in the core only; shown again, the core's replay gives its xterm.js what
xterm.js fed every byte would hold: compared cell by cell (and cursor and modes) through xterm.js's buffer API in
the real page, for a table of byte streams written while the terminal was hidden."""

import base64
import time
import unittest

from k5e2e import AppTestCase, wait_until
from k5ui import Screen, start_logged_in, xpath_text

# The shell of these tests prints each file whose name it reads, byte for byte: no echo, no prompt, no output
# processing, and nothing else (a line that names no file, like a focus report, is dropped).
SHELL = """#!/bin/sh
stty -echo -opost
while read -r f; do
  f="/${f#*/}"  # a report the terminal sent (focus, mouse) may stand before the name
  if [ -f "$f" ]; then cat "$f"; : > "$f.done"; fi
done
"""

LESS = (b"\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\r"
        + b"".join(b"less line %d\r\n" % i for i in range(1, 30))
        + b"\x1b[7m/tmp/lessin.txt\x1b[27m\x1b[K\r\x1b[K"
        + b"".join(b"less line %d\r\n" % i for i in range(30, 59)) + b":\x1b[K")
# vim's start (the queries it sends taken out: nobody here answers them), then a line deleted in a scroll region.
VIM = (b"\x1b[?1049h\x1b[22;0;0t\x1b[>4;2m\x1b[?1h\x1b=\x1b[?2004h\x1b[?1004h\x1b[1;30r\x1b[?12h\x1b[?12l"
       b"\x1b[27m\x1b[23m\x1b[29m\x1b[m\x1b[H\x1b[2J\x1b[?25l\x1b[30;1H\"/tmp/lessin.txt\" 60L, 771B\x1b[1;1H"
       + b"\r\n".join(b"less line %d" % i for i in range(1, 30))
       + b"\x1b[1;1H\x1b[?25h\x1b[5;1H\x1b[?25l\x1b[5;29r\x1b[29;1H\r\n\x1b[1;30r\x1b[29;1Hless line 30\x1b[30;1H\x1b[K"
       b"\x1b[5;1H\x1b[?25h")


# A line of 400 characters: some rows wide at any width the page has.
LONG = b"".join(b"%04d" % i for i in range(1000, 1100))


def numbered(count, width=40):
    return b"".join(b"%06d %s\r\n" % (i, b"x" * (i % width)) for i in range(count))


# name, then the byte streams written one after another; between two, the terminal is resized to the size given.
CASES = [
    ("plain lines into the scrollback", [numbered(300)]),
    ("colours and attributes",
     [numbered(40) + b"\x1b[1;31mbold red\x1b[0m \x1b[4;38;5;200mpalette\x1b[0m \x1b[7;48;2;10;20;30mrgb\x1b[m "
      b"\x1b[3;9;5mmore\x1b[m \x1b[38;5;9mbright\x1b[m\r\n\x1b[44m\x1b[Kfilled\x1b[m\r\n\x1b[33mstill yellow"]),
    ("wide and combining characters",
     ["日本語のテキスト e\u0301t\u00e9 한국어 x\u0308\r\n".encode() * 3 + "末尾".encode() * 70]),
    ("gaps, erasures and insertions", [b"a\x1b[10Cb\x1b[20Cc\r\nline\x1b[3D\x1b[2@\x1b[1P\r\n\x1b[41mx\x1b[5X\x1b[m\r\n"]),
    ("less on the alternate screen", [numbered(50) + b"$ less file\r\n" + LESS]),
    ("vim on the alternate screen", [numbered(50) + b"$ vim file\r\n" + VIM]),
    ("back from the alternate screen", [numbered(50) + LESS + b"\x1b[30;1H\x1b[K\x1b[?1l\x1b>\x1b[?1049l$ done\r\n"]),
    ("a scroll region", [numbered(10) + b"\x1b[5;15r\x1b[15;1H" + numbered(30) + b"\x1b[r\x1b[30;1Hend"]),
    ("a resize while hidden", [numbered(200, 30), (90, 24), numbered(50, 30) + b"\x1b[31mafter\x1b[m"]),
    ("long lines wrapped again at each width", [numbered(30) + LONG + b"\r\n" + LONG + b"\r\n$ ", (70, 24), LONG + b"\r\n$ ",
                                               (200, 30)]),
    ("modes", [b"\x1b[?2004h\x1b[?1000h\x1b[?1006h\x1b[?1h\x1b=\x1b[4h\x1b[?25l text"]),
    ("mode 47's alternate screen", [numbered(40) + b"\x1b[?47h\x1b[2;3Hon the other screen"]),
    ("the cursor saved and restored by CSI s and u",
     [numbered(20) + b"\x1b[5;7H\x1b[sa\x1b[10;2Hb\x1b[uc\x1b[12;4H\x1b[3;9s"]),
    ("modes xterm.js does not have", [numbered(20) + b"\x1b[?5h\x1b[?69h\x1b[5;5Hx\x1b[2@y\x1b[7m\x1b[Kz"]),
]

# The state of an xterm.js terminal that a user sees or that decides what keys send: every cell of both buffers
# and which lines go on from the one above, the cursor, and the modes.
STATE_JS = """
function state(t) {
  const out = { type: t.buffer.active.type, x: t.buffer.active.cursorX, y: t.buffer.active.cursorY,
                modes: JSON.stringify(t.modes), lines: [] };
  const names = t.buffer.active.type === 'alternate' ? ['normal', 'alternate'] : ['normal'];
  for (const name of names) {
    const b = t.buffer[name];
    for (let i = 0; i < b.length; i++) {
      const line = b.getLine(i);
      const cells = [];
      for (let x = 0; x < t.cols; x++) {
        const c = line.getCell(x);
        const color = (def, pal, rgb, v) => def ? 'd' : pal ? 'p' + v : rgb ? 'r' + v : '?';
        cells.push([c.getChars(), c.getWidth(),
                    color(c.isFgDefault(), c.isFgPalette(), c.isFgRGB(), c.getFgColor()),
                    color(c.isBgDefault(), c.isBgPalette(), c.isBgRGB(), c.getBgColor()),
                    c.isBold(), c.isItalic(), c.isUnderline(), c.isInverse(), c.isStrikethrough(),
                    c.isBlink()].join(','));
      }
      out.lines.push(name + ' ' + i + (line.isWrapped ? ' wrapped: ' : ': ') + cells.join('|'));
    }
  }
  return out;
}
"""


class Terminals(Screen):
    def select_tab(self, label):
        path = f"//*[@role='tab'][starts-with(normalize-space(.), {xpath_text(label)})]"
        wait_until(lambda: self.driver.find_elements("xpath", path), what=f"tab {label!r}")[0].click()

    def terminal_of(self, session):
        return self.driver.find_element("css selector", f"[data-terminal-session='{session}'] .k5-terminal")


class HiddenTerminalReplay(AppTestCase):
    def setUp(self):
        super().setUp()
        shell = self.workspace.root / "print-files.sh"
        shell.write_text(SHELL)
        shell.chmod(0o755)
        self.app, self.ui, _ = start_logged_in(self, Terminals, SHELL=str(shell))
        self.ui.click("Open local terminal")
        self.ui.wait_text("Local Terminal 1")
        self.ui.click("New Local Terminal")
        self.ui.wait_text("Local Terminal 2")
        self.session = wait_until(lambda: self.app.js(
            "return document.querySelector('[data-terminal-session]')?.dataset.terminalSession"), what="a session")
        self.host = self.ui.terminal_of(self.session)
        self.count = 0

    def print_file(self, data):
        """Has the first terminal's shell print `data`; answers once it has."""
        self.count += 1
        path = self.workspace.root / f"out-{self.count}.bin"
        path.write_bytes(data)
        self.app.invoke("local_shell_input", {"sessionId": self.session, "data": f"{path}\n"})
        wait_until(lambda: path.with_name(path.name + ".done").exists(), 120, what="the shell printed the file")
        time.sleep(0.3)  # the last bytes in the terminal's buffer reach the core

    def hide(self):
        self.ui.select_tab("Local Terminal 1")
        time.sleep(0.5)  # fitted to its pane
        size = self.app.js("const t = arguments[0].k5Terminal; return [t.cols, t.rows];", self.host)
        self.ui.select_tab("Local Terminal 2")
        time.sleep(0.3)  # the page tells the core the first one is hidden
        return size

    def test_a_replay_equals_xterm_fed_every_byte(self):
        for name, steps in CASES:
            with self.subTest(name):
                size = self.hide()
                fed = [size]  # the sizes the terminal had, and base64 of the bytes in between
                for n, step in enumerate(steps):
                    if isinstance(step, tuple):
                        self.app.invoke("local_shell_resize", {"sessionId": self.session, "cols": step[0], "rows": step[1]})
                        fed.append(list(step))
                    else:
                        data = b"\x1bc" + step if n == 0 else step  # each case starts from a reset terminal
                        self.print_file(data)
                        fed.append(base64.b64encode(data).decode())
                self.ui.select_tab("Local Terminal 1")
                fed.append(size)  # shown again, the page fits it to its pane
                got, want = self.compare(fed)
                self.assertEqual(got, want)

    def test_a_tab_hidden_through_50_mb_holds_the_last_lines(self):
        self.hide()
        data = b"".join(b"%08d %s\r\n" % (i, b"abcdefghij" * (i % 9)) for i in range(1000000))
        self.assertGreater(len(data), 50_000_000)
        self.print_file(data)
        self.ui.select_tab("Local Terminal 1")
        size = self.app.js("const t = arguments[0].k5Terminal; return [t.cols, t.rows];", self.host)
        lines = data.decode().split("\r\n")[:-1]
        want = lines[-(10000 + size[1] - 1):] + [""]
        text = """const b = arguments[0].k5Terminal.buffer.normal; const out = [];
                  for (let i = 0; i < b.length; i++) out.push(b.getLine(i).translateToString(true));
                  return out;"""
        wait_until(lambda: self.app.js(text, self.host)[-1 - size[1]:] == want[-1 - size[1]:], 20,
                   what="the last lines shown")
        self.assertEqual(self.app.js(text, self.host), want)

    def test_the_scroll_bar_follows_the_output_shown_and_replayed(self):
        """A scroll by lines goes from where the output ended, after output written while shown (twice: the
        scroll before the second moved the scroll bar by hand) and after a replay."""
        moved = """const t = arguments[0].k5Terminal, b = t.buffer.active;
                   t.scrollLines(-5); const up = [b.baseY - b.viewportY];
                   t.scrollToBottom(); return up.concat(b.baseY - b.viewportY, b.baseY);"""
        self.ui.select_tab("Local Terminal 1")
        for n in range(1, 4):
            if n == 3:
                self.hide()
            self.print_file(numbered(300))
            if n == 3:
                self.ui.select_tab("Local Terminal 1")
            rows = self.app.js("return arguments[0].k5Terminal.rows", self.host)
            wait_until(lambda: self.app.js("return arguments[0].k5Terminal.buffer.active.baseY", self.host)
                       >= 300 * n - rows, what="the lines written")
            self.assertEqual(self.app.js(moved, self.host)[:2], [5, 0], f"after {n} x 300 lines")

    def compare(self, fed):
        """(the shown terminal's state, the state of a new xterm.js fed the same bytes at the same sizes); waits
        up to 10 s for them to agree, then answers them as they are."""
        script = STATE_JS + """
        const [host, fed] = arguments;
        const live = host.k5Terminal;
        const ref = new live.constructor({ cols: fed[0][0], rows: fed[0][1], scrollback: live.options.scrollback,
                                           convertEol: true, allowProposedApi: true });
        (async () => {
          for (const step of fed.slice(1)) {
            if (typeof step === 'string') {
              const bytes = Uint8Array.from(atob(step), (c) => c.charCodeAt(0));
              await new Promise((resolve) => ref.write(bytes, resolve));
            } else {
              ref.resize(step[0], step[1]);
            }
          }
          const want = state(ref);
          ref.dispose();
          done([state(live), want]);
        })();
        """
        deadline = time.time() + 10
        while True:
            got, want = self.app.js_async(script, self.host, fed)
            if got == want or time.time() > deadline:
                return got, want
            time.sleep(0.3)


if __name__ == "__main__":
    unittest.main()
