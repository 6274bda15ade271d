"""The command history on the real app, core and sshd: with it turned on in Settings, a command typed in a server's
terminal is suggested in a new terminal of that server, and the Right arrow types the rest; a line typed at a
prompt that does not echo (`read -s`) is never kept; turned off, nothing is kept; "Clear history" forgets it all."""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from k5e2e import wait_until
from k5ui import start_logged_in
from sshd import SshdTestCase, add_loopback_server
from test_ui_connect import Connect

COMMAND = "echo kept-$((20+22))"
SECRET = "hunter2-not-a-command"
AFTER = "echo after-$((1+1))"


class History(Connect):
    def set_history(self, on):
        """Turns the history on or off in Settings → Connections, where it applies at once."""
        self.click("Open settings")
        self.click("Connections")
        wait_until(lambda: self.one("#pref-history-size").is_enabled(), what="the settings read")
        box = self.driver.find_element(
            By.XPATH, "//label[contains(., 'Keep the commands typed in server terminals')]/input")
        if box.is_selected() != on:
            box.click()
        wait_until(lambda: box.is_selected() == on, what="the box set")

    def close_settings(self):
        self.click("Close settings")

    def suggestion(self):
        """The greyed rest after the cursor in the shown terminal; None when there is none."""
        return self.session.js("const s = arguments[0].closest('[data-terminal-session]')"
                               ".querySelector('.k5-suggestion'); return s ? s.textContent : null",
                               self.active_terminal())

    def wait_prompt(self):
        wait_until(lambda: self.terminal_text().rstrip().endswith("$"), what="the shell's prompt")

    def run_typed(self, line, answer):
        """Types `line`, waits until the terminal shows it, then presses Enter and waits for `answer`."""
        self.type_in_terminal(line)
        self.wait_terminal(line)
        self.type_in_terminal("\n")
        self.wait_terminal(answer)
        self.wait_prompt()


class CommandHistory(SshdTestCase):
    def test_kept_suggested_and_taken_never_a_password_nor_while_off(self):
        app, ui, profile = start_logged_in(self, History)
        server = add_loopback_server(app, self.sshd)["id"]
        ui.reload_and_log_in(profile["id"])
        kept = lambda: app.invoke("command_history_list", {"serverId": server})

        ui.set_history(True)
        ui.close_settings()
        ui.open_server("loopback", "Terminal")
        ui.workspace_tab("loopback")
        ui.wait_prompt()
        ui.run_typed(COMMAND, "kept-42")
        wait_until(lambda: kept() == [COMMAND], what="the command kept")

        # A secret typed where the terminal shows nothing is not kept; the line that asked for it is.
        # Its answer shows on the prompt's line: it is not taken for typed text either.
        asking = "read -s -p \"Key$((1+1)): \" s; echo got-${#s}"
        ui.type_in_terminal(asking)
        ui.wait_terminal(asking)
        ui.type_in_terminal("\n")
        ui.wait_terminal("Key2: ")
        ui.type_in_terminal(SECRET + "\n")
        ui.wait_terminal(f"Key2: got-{len(SECRET)}")
        ui.wait_prompt()
        ui.run_typed(AFTER, "after-2")
        wait_until(lambda: kept() == [AFTER, asking, COMMAND], what="the lines kept")

        # A new terminal of the server offers it as the user types; nothing is sent before the Right arrow.
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("loopback (2)")
        ui.wait_prompt()
        ui.type_in_terminal("echo ke")
        wait_until(lambda: ui.suggestion() == "pt-$((20+22))", what="the suggestion")
        self.assertNotIn("kept", ui.terminal_text())
        ui.press(Keys.ARROW_RIGHT)
        ui.wait_terminal(COMMAND)
        self.assertIsNone(ui.suggestion())
        ui.type_in_terminal("\n")
        ui.wait_terminal("kept-42")

        # Any other key lets a suggestion go.
        ui.type_in_terminal("echo af")
        wait_until(lambda: ui.suggestion() == "ter-$((1+1))", what="the suggestion")
        ui.press(Keys.ARROW_LEFT)
        wait_until(lambda: ui.suggestion() is None, what="the suggestion gone")
        ui.press(Keys.END)
        # Enter once the terminal shows the whole line: echo that comes after the Enter is not kept.
        ui.type_in_terminal("x")
        ui.wait_terminal("echo afx")
        ui.type_in_terminal("\n")
        ui.wait_terminal("\nafx")
        wait_until(lambda: kept()[0] == "echo afx", what="the line kept")

        # Turned off, nothing is kept (or offered); back on, what was kept before is there again.
        ui.set_history(False)
        ui.close_settings()
        ui.run_typed("echo off-$((1+1))", "off-2")
        ui.set_history(True)
        self.assertEqual(kept(), ["echo afx", COMMAND, AFTER, asking])

        ui.click("Clear history")
        ui.wait_text("Command history cleared")
        self.assertEqual(kept(), [])


if __name__ == "__main__":
    unittest.main()
