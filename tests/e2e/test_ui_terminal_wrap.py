"""A line longer than the terminal is one line to it, however it got there: printed live, replayed by the core
when its hidden terminal is shown again after the window changed width (the core wraps it again at the new
width and replays it as one line), and re-flowed by xterm.js when the window changes width again."""

import unittest

from k5e2e import wait_until
from k5ui import start_logged_in
from sshd import SshdTestCase
from test_ui_connect import Connect

# Each line of the buffer as it is wrapped: its text and how many rows it takes.
LINES_JS = """
const t = arguments[0].k5Terminal, b = t.buffer.active, out = [];
for (let i = 0; i < b.length; i++) {
  const line = b.getLine(i), text = line.translateToString(true);
  if (line.isWrapped && out.length) { out[out.length - 1][0] += text; out[out.length - 1][1] += 1; }
  else out.push([text, 1]);
}
return [out, t.cols];
"""


class WrappedLines(SshdTestCase):
    def wrapped(self, ui, text):
        """Waits for `text` to be one line of the shown terminal; answers (rows it takes, the terminal's cols)."""
        def find():
            lines, cols = ui.session.js(LINES_JS, ui.active_terminal())
            return next(((rows, cols) for line, rows in lines if line == text), None)
        return wait_until(find, 20, what=f"the {len(text)} characters as one line")

    def test_a_long_line_stays_one_line_through_a_replay_at_another_width(self):
        app, ui, _ = start_logged_in(self, Connect)
        app.driver.set_window_size(1280, 800)
        ui.open_new_server(self.sshd.port, "Terminal")
        ui.workspace_tab("loopback")
        ui.type_in_terminal("echo ready\n")
        ui.wait_terminal("\nready")

        _, cols = ui.terminal_size()
        count = (5 * cols) // 8  # numbers of four digits: two and a half rows
        text = "".join(str(n) for n in range(1000, 1000 + count))
        ui.type_in_terminal(f"seq -s '' 1000 {999 + count}; echo after\n")
        ui.wait_terminal("\nafter")
        self.assertEqual(self.wrapped(ui, text)[0], 3)

        # Hidden behind another tab, the terminal keeps its output in the core; the window gets narrower
        # meanwhile, and shown again the terminal gets the core's replay at its new width.
        ui.press_button("New Tab")
        ui.menu_item("SFTP Browser").click()
        ui.workspace_tab("Files")
        app.driver.set_window_size(900, 700)
        ui.workspace_tab("loopback").click()
        wait_until(lambda: ui.terminal_size()[1] < cols, what="the terminal narrower")
        rows, narrower = self.wrapped(ui, text)
        self.assertLess(narrower, cols)
        self.assertEqual(rows, -(-len(text) // narrower))

        # The cursor is where the shell left it: what is typed next lands on its own line.
        ui.type_in_terminal("echo typed-after\n")
        ui.wait_terminal("\ntyped-after")

        # Wider again while shown: xterm.js re-flows the replayed line itself.
        app.driver.set_window_size(1280, 800)
        wait_until(lambda: ui.terminal_size()[1] > narrower, what="the terminal wider")
        rows, wider = self.wrapped(ui, text)
        self.assertEqual(rows, -(-len(text) // wider))


if __name__ == "__main__":
    unittest.main()
