"""X11 forwarding as a user switches it on in the server's form, or for a host reached by quick connect: a graphical
program started in the terminal on the server opens its window on the desktop the app runs on (here the test's
Xvfb), and goes with the session."""

import subprocess
import unittest

from selenium.webdriver.support.ui import Select

from k5e2e import wait_until
from k5ui import start_logged_in
from sshd import PASSWORD, USER, Sshd, SshdTestCase, add_loopback_server
from test_ui_connect import Connect


def window_tree(display):
    """What `xwininfo -root -tree` shows of the display."""
    return subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True, text=True,
                          timeout=30).stdout


class X11(SshdTestCase):
    def test_a_program_on_the_server_opens_its_window_on_the_desktop_once_the_form_says_so(self):
        sshd = Sshd(extra_config=["X11Forwarding yes"])
        self.addCleanup(sshd.close)
        app, ui, profile = start_logged_in(self, Connect)
        add_loopback_server(app, sshd, name="graphical")
        ui.reload_and_log_in(profile["id"])

        # Off by default: the shell has no display.
        ui.open_server("graphical", "Terminal")
        ui.type_in_terminal('echo "display=[$DISPLAY]"\n')
        ui.wait_terminal("display=[]")

        ui.show_servers()
        app.js("const r = arguments[0].getBoundingClientRect(); arguments[0].dispatchEvent(new MouseEvent("
               "'contextmenu', {bubbles: true, cancelable: true, clientX: r.left + 8, clientY: r.top + 8}))",
               ui.tree_row("graphical"))
        ui.menu_item("Edit Server").click()
        choice = Select(ui.one("#server-x11-forwarding"))
        self.assertEqual(choice.first_selected_option.get_attribute("value"), "off")
        choice.select_by_value("untrusted")
        ui.wait_text("Untrusted clients cannot read other windows or your keyboard")
        ui.click("Update Server")
        ui.wait_gone("Edit Server")
        saved = next(s for s in app.invoke("list_servers") if s["name"] == "graphical")
        self.assertEqual(saved["x11Forwarding"], "untrusted")

        ui.tree_row("graphical").click()
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("graphical (2)")
        ui.type_in_terminal("xdpyinfo >/dev/null && echo \"x11-$((6*7))\"; xlogo -geometry 80x80+10+10 &\n")
        ui.wait_terminal("x11-42", timeout=30)
        display = app.workspace.display.name
        wait_until(lambda: "xlogo" in window_tree(display), what="the server's window on the desktop")
        # The tab closed ends the session, and its window goes with it.
        app.js("arguments[0].click()", ui.one("button[aria-label='Close graphical (2)']"))
        wait_until(lambda: "xlogo" not in window_tree(display), what="the window gone")

    def test_quick_connect_takes_x11_from_the_command_line_or_the_users_choice(self):
        sshd = Sshd(extra_config=["X11Forwarding yes"])
        self.addCleanup(sshd.close)
        app, ui, _ = start_logged_in(self, Connect)
        sshd.trust_in(app.workspace)
        ui.quick_connect(f"ssh -Y -p {sshd.port} {USER}@127.0.0.1")
        # -Y asks for trusted clients, as ssh takes it; the user settles on untrusted ones.
        choice = Select(ui.one("#quick-connect-x11"))
        self.assertEqual(choice.first_selected_option.get_attribute("value"), "trusted")
        ui.wait_text("can read your screen and keyboard")
        self.assertNotIn("-Y", ui.text_of(ui.one("[data-quick-target]")), "-Y is applied, not ignored")
        choice.select_by_value("untrusted")
        ui.type_into("#quick-connect-password", PASSWORD)
        ui.click("Connect")
        ui.type_in_terminal("xdpyinfo >/dev/null && echo \"x11-$((6*7))\"; xlogo -geometry 80x80+10+10 &\n")
        ui.wait_terminal("x11-42", timeout=30)
        display = app.workspace.display.name
        wait_until(lambda: "xlogo" in window_tree(display), what="the server's window on the desktop")
        # Saved, the host keeps the choice.
        ui.click("Save to inventory")
        wait_until(lambda: app.invoke("list_servers"), what="the saved server")
        self.assertEqual(app.invoke("list_servers")[0]["x11Forwarding"], "untrusted")


if __name__ == "__main__":
    unittest.main()
