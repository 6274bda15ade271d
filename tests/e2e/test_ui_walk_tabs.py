"""A new user's walk through a workspace's tabs: named after their server, reached with Tab and switched with Ctrl+Tab or Ctrl+PageDown
from inside a terminal, the focus in the terminal shown, as after Ctrl+Tab into another workspace or Ctrl+K and Enter; the terminal's search counting its matches; the sidebar that a narrow window folded away comes back
when the window widens."""

import re
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from k5e2e import wait_until
from k5ui import start_logged_in
from sshd import SshdTestCase, add_loopback_server
from test_ui_connect import Connect


class WalkTabs(SshdTestCase):
    def active_tab(self, app):
        return app.js("return document.querySelector('[role=tab][data-tab-id][aria-selected=true]')?.textContent.trim() ?? ''")

    def focus_in_shown_terminal(self, app):
        """Whether the keyboard goes to the terminal on screen."""
        return app.js("const t = document.activeElement?.closest('[data-terminal-session]');"
                      "return !!t && t.offsetParent !== null && document.activeElement.tagName === 'TEXTAREA'")

    def test_ctrl_tab_into_another_workspace_and_ctrl_k_then_enter_give_the_keys_to_its_terminal(self):
        app, ui, profile = start_logged_in(self, Connect)
        add_loopback_server(app, self.sshd)
        add_loopback_server(app, self.sshd, name="second")
        ui.reload_and_log_in(profile["id"])
        sessions = {}
        for name in ["loopback", "second"]:
            ui.show_servers()
            ui.open_server(name, "Terminal")
            ui.type_in_terminal(f"echo {name}-$((1+1))\n")
            ui.wait_terminal(f"{name}-2")
            sessions[name] = ui.terminal_session()

        def typed_reaches(name, word):
            # Typed without a click: only the focus decides where the keys go.
            wait_until(lambda: ui.terminal_session() == sessions[name], what=f"{name}'s workspace shown")
            wait_until(lambda: self.focus_in_shown_terminal(app), what=f"the focus in {name}'s terminal")
            ActionChains(ui.driver).send_keys(f"echo {word}-$((3+4))\n").perform()
            ui.wait_terminal(f"{word}-7")

        ActionChains(ui.driver).key_down(Keys.CONTROL).send_keys(Keys.TAB).key_up(Keys.CONTROL).perform()
        typed_reaches("loopback", "tabbed")
        app.js("document.activeElement.blur()")  # inside the terminal Ctrl+K is the shell's (kill the line)
        ui.shortcut("k")
        wait_until(lambda: app.js("return document.activeElement.tagName") == "INPUT", what="the search focused")
        ActionChains(ui.driver).send_keys("second").perform()
        ui.press(Keys.ENTER)
        typed_reaches("second", "searched")

    def test_tabs_are_in_the_tab_order_and_ctrl_tab_walks_them_from_the_terminal(self):
        app, ui, profile = start_logged_in(self, Connect)
        add_loopback_server(app, self.sshd)
        ui.reload_and_log_in(profile["id"])
        ui.open_server("loopback", "Terminal")
        ui.type_in_terminal("echo first-$((1+1))\n")
        ui.wait_terminal("first-2")

        # A new tab's terminal takes the keyboard at once.
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("loopback (2)")
        wait_until(lambda: self.focus_in_shown_terminal(app), what="the focus in the new terminal")
        ui.type_in_terminal("echo second-$((2+2))\n")
        ui.wait_terminal("second-4")

        # From inside the terminal the keys switch tabs (wrapping in the only workspace), and the shell sees none.
        def chord(*keys, shift=False):
            chain = ActionChains(ui.driver).key_down(Keys.CONTROL)
            if shift:
                chain = chain.key_down(Keys.SHIFT)
            for key in keys:
                chain = chain.send_keys(key)
            if shift:
                chain = chain.key_up(Keys.SHIFT)
            chain.key_up(Keys.CONTROL).perform()

        for keys, shift, shown in [((Keys.PAGE_DOWN,), False, "loopback"), ((Keys.TAB,), False, "loopback (2)"),
                                   ((Keys.TAB,), True, "loopback"), ((Keys.PAGE_UP,), False, "loopback (2)")]:
            with self.subTest(keys=keys, shift=shift):
                chord(*keys, shift=shift)
                wait_until(lambda: self.active_tab(app) == shown, what=shown)
                wait_until(lambda: self.focus_in_shown_terminal(app), what=f"the focus in {shown}'s terminal")
        ui.type_in_terminal("echo clean-$((3+3))\n")
        ui.wait_terminal("clean-6")
        typed = next(line for line in ui.terminal_text().splitlines() if "echo clean-" in line)
        self.assertTrue(typed.rstrip().endswith("$ echo clean-$((3+3))"), typed)

        # Tab from the New Tab button reaches the first tab; Enter shows it.
        app.js("document.querySelector('button[aria-label=\"New Tab\"]').focus()")
        ui.press(Keys.TAB)
        self.assertEqual(app.js("return document.activeElement.getAttribute('role')"), "tab")
        self.assertEqual(app.js("return document.activeElement.textContent.trim()"), "loopback")
        ui.press(Keys.ENTER)
        wait_until(lambda: self.active_tab(app) == "loopback", what="loopback shown by Enter")

        # The terminal's search says which match of how many it shows.
        ui.active_terminal().click()
        ui.type_in_terminal("printf 'ne%sle\\n' ed ed ed\n")
        wait_until(lambda: ui.terminal_text().count("needle") == 3, what="three needles")
        ui.shortcut("f")
        ui.type_into("input[aria-label='Search terminal output']", "needle")
        count = lambda: app.js("return document.querySelector('[data-search-count]')?.textContent ?? ''")
        first = wait_until(lambda: re.fullmatch(r"[123] of 3", count()) and count(), what="n of 3")
        ui.press(Keys.ENTER)
        wait_until(lambda: re.fullmatch(r"[123] of 3", count()) and count() != first, what="the next of 3")
        ui.type_into("input[aria-label='Search terminal output']", "haystack")
        wait_until(lambda: count() == "No results", what="no results")

    def test_the_sidebar_folded_by_a_narrow_window_comes_back_when_it_widens(self):
        app, ui, _ = start_logged_in(self, Connect)
        app.driver.set_window_size(1280, 800)
        ui.one("input[aria-label='Search servers']")
        app.driver.set_window_size(900, 700)
        ui.button("Expand Sidebar")
        app.driver.set_window_size(1280, 800)
        ui.one("input[aria-label='Search servers']")

        # Folded by the user, it stays folded whatever the window does.
        ui.click("Collapse Sidebar")
        app.driver.set_window_size(900, 700)
        app.driver.set_window_size(1300, 800)
        wait_until(lambda: app.js("return innerWidth") >= 1024, what="the window widened")
        self.assertTrue(ui.button("Expand Sidebar").is_displayed())


if __name__ == "__main__":
    unittest.main()
