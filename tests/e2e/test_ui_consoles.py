"""Telnet and serial consoles in the window, as a network engineer uses them: a switch saved as a telnet server
(the form warns that telnet is in clear), its own login typed in the terminal with the terminal type negotiated,
errors in its output highlighted, its end told with the reason and the session back by itself, as it is when the
switch restarts; a serial console on a device from the list, its line ending, and the device pulled out
mid-session; a serial line saved as a server, opened from the tree and back with its workspace."""

import unittest

from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from consoles import TELNET_PASSWORD, TELNET_USER, SerialPair, Telnetd, socat_missing, telnetd_missing
from selenium.webdriver.common.action_chains import ActionChains

from k5e2e import AppTestCase, needs_peer, wait_until
from k5ui import start_logged_in
from sshd import SshdTestCase, add_loopback_server
from test_ui_connect import Connect
from test_ui_workbench import Workbench


def log_in_to_switch(ui):
    # The Enter key itself: a carriage return, which telnet sends as CR NUL.
    ui.type_in_terminal(TELNET_USER + Keys.ENTER)
    ui.wait_terminal("Password: ")
    ui.type_in_terminal(TELNET_PASSWORD + Keys.ENTER)
    ui.wait_terminal("switch> ")


@needs_peer(telnetd_missing())
class TelnetConsole(AppTestCase):
    def setUp(self):
        super().setUp()
        self.telnetd = Telnetd()
        self.addCleanup(self.telnetd.close)

    def open_saved_switch(self):
        """The switch saved as a telnet server, opened from the tree to its login prompt."""
        app, ui, profile = start_logged_in(self, Connect)
        app.invoke("create_server", {"server": {"name": "switch", "host": "127.0.0.1", "port": self.telnetd.port,
                                                "username": "", "authType": "password", "protocol": "telnet"}})
        ui.reload_and_log_in(profile["id"])
        ui.tree_row("switch").click()
        ui.workspace_tab("switch")
        ui.wait_terminal("login: ")
        return app, ui, profile, ui.terminal_session()

    def test_a_switch_is_saved_logged_into_and_ends_with_its_reason(self):
        app, ui, _ = start_logged_in(self, Connect)
        ui.click("Server")
        Select(ui.one("#server-protocol")).select_by_value("telnet")
        ui.wait_text("Telnet sends everything in clear")
        self.assertEqual(ui.one("#server-port").get_attribute("value"), "23")
        self.assertFalse(ui.all("#server-password"), "a telnet server stores no password")
        ui.type_into("#server-name", "switch")
        ui.type_into("#server-host", "127.0.0.1")
        ui.set_number("#server-port", self.telnetd.port)
        ui.click("Create Server")
        ui.wait_gone("Add New Server")
        server = next(s for s in app.invoke("list_servers") if s["name"] == "switch")
        self.assertEqual(server["protocol"], "telnet")

        # The workspace of a telnet server is its terminal, and the login is the server's own.
        ui.tree_row("switch").click()
        ui.workspace_tab("switch")
        ui.wait_terminal("login: ")
        log_in_to_switch(ui)
        self.assertNotIn(TELNET_PASSWORD, ui.terminal_text())
        rows, cols = ui.terminal_size()
        ui.type_in_terminal("echo T=$TERM; stty size" + Keys.ENTER)
        ui.wait_terminal("T=xterm-256color")
        ui.wait_terminal(f"{rows} {cols}")

        # Errors and addresses are drawn highlighted; the text itself is what the server sent.
        ui.type_in_terminal("echo ERROR at 10.1.2.3" + Keys.ENTER)
        ui.wait_terminal("\nERROR at 10.1.2.3")
        highlighted = "return Number(arguments[0].querySelector('.xterm').dataset.highlights || 0)"
        wait_until(lambda: app.js(highlighted, ui.active_terminal()) >= 2, what="highlighted lines")

        # The server closing the line drops the session: the reason is told, and the terminal connects again.
        first = ui.terminal_session()
        ui.type_in_terminal("exit" + Keys.ENTER)
        ui.wait_terminal(f"[DISCONNECTED] The telnet server 127.0.0.1:{self.telnetd.port} closed the connection.")
        wait_until(lambda: ui.terminal_session() != first and not ui.all("[data-session-end]"), timeout=30,
                   what="the terminal on a new session")
        ui.wait_terminal("login: ")
        log_in_to_switch(ui)

    def test_a_dropped_session_comes_back_by_itself_when_the_switch_restarts(self):
        _, ui, _, first = self.open_saved_switch()

        # While the switch is down the terminal says so, in the words an SSH terminal uses, and keeps trying.
        port = self.telnetd.port
        self.telnetd.close()
        panel = ui.one("[data-session-end='lost']", timeout=30)
        wait_until(lambda: "The telnet session has been disconnected." in ui.text_of(panel), what="the lost panel")
        wait_until(lambda: "(attempt 2)" in ui.text_of(ui.one("[data-session-end]")), timeout=30,
                   what="a failed try counted")
        self.assertIn("[DISCONNECTED]", ui.terminal_text())

        # Back on its port, the switch takes the terminal again with no click.
        self.telnetd = Telnetd(port)
        self.addCleanup(self.telnetd.close)
        wait_until(lambda: ui.terminal_session() != first and not ui.all("[data-session-end]"), timeout=60,
                   what="the terminal on a new session")
        log_in_to_switch(ui)

    def test_a_telnet_workspace_comes_back_after_a_reload(self):
        app, ui, profile, first = self.open_saved_switch()
        wait_until(lambda: "telnet" in (app.js("return localStorage.getItem('connextk5_workspaces')") or ""),
                   what="the console tab in the snapshot")

        ui.reload_and_log_in(profile["id"])
        ui.workspace_tab("switch")
        ui.wait_terminal("login: ")
        self.assertNotEqual(ui.terminal_session(), first)


@needs_peer(telnetd_missing())
class ConsoleBesideSsh(SshdTestCase):
    """A switch's telnet console in a pane beside an SSH terminal of the same workspace, both taking one broadcast."""

    def setUp(self):
        super().setUp()
        self.telnetd = Telnetd()
        self.addCleanup(self.telnetd.close)

    def test_a_telnet_pane_beside_ssh_takes_the_broadcast(self):
        app, ui, profile = start_logged_in(self, Workbench)
        add_loopback_server(app, self.sshd, name="web1")
        app.invoke("create_server", {"server": {"name": "switch", "host": "127.0.0.1", "port": self.telnetd.port,
                                                "username": "", "authType": "password", "protocol": "telnet"}})
        ui.reload_and_log_in(profile["id"])
        ui.open_server("web1", "Terminal")
        ui.workspace_tab("web1")
        ui.split("Right")
        ui.open_in_focused_pane("switch")
        hosts = dict(wait_until(lambda: len(ui.pane_terminals()) == 2 and ui.pane_terminals(), what="two panes"))
        switch, web1 = hosts["switch"], hosts["web1"]

        def type_into(host, text):
            host.click()
            ActionChains(ui.driver).send_keys(text).perform()

        def shows(host, text):
            wait_until(lambda: text in ui.text_of_terminal(host), what=f"{text!r} in a pane")

        shows(switch, "login: ")
        type_into(switch, TELNET_USER + Keys.ENTER)
        shows(switch, "Password: ")
        type_into(switch, TELNET_PASSWORD + Keys.ENTER)
        shows(switch, "switch> ")

        shows(web1, "$")
        ui.session.js("arguments[0].click()", ui.workspace_button("Broadcast Input"))
        type_into(web1, "echo both-$((6*7))" + Keys.ENTER)
        shows(web1, "both-42")
        shows(switch, "both-42")


@needs_peer(socat_missing())
class SerialConsole(AppTestCase):
    def setUp(self):
        super().setUp()
        self.pair = SerialPair()
        self.addCleanup(self.pair.close)

    def test_a_device_is_opened_typed_into_and_pulled_out(self):
        app, ui, _ = start_logged_in(self, Connect)
        ui.one("button[title='Local Terminal']").click()
        ui.workspace_tab("Local Terminal 1")
        ui.click("Serial")
        ui.one("[data-serial-form]")
        ui.type_into("#serial-device", self.pair.near)
        Select(ui.one("#serial-speed")).select_by_value("9600")
        Select(ui.one("#serial-enter")).select_by_value("crlf")
        ui.click("Open")
        ui.workspace_tab("near 9600 8N1")

        # What a router's console takes; the responder is no shell, so nothing runs.
        line = "show version"
        ui.type_in_terminal(line + Keys.ENTER)
        ui.wait_terminal("got:" + line)
        self.assertEqual(self.pair.received, (line + "\r\n").encode())

        # A device that vanishes ends the session with the reason.
        self.pair.unplug()
        panel = ui.one("[data-session-end='exited']", timeout=30)
        wait_until(lambda: "is gone" in ui.text_of(panel), what="the reason in the panel")
        self.assertIn(self.pair.near, ui.text_of(panel))

    def test_a_device_that_is_not_there_is_named_in_the_form(self):
        app, ui, _ = start_logged_in(self, Connect)
        ui.one("button[title='Local Terminal']").click()
        ui.workspace_tab("Local Terminal 1")
        ui.click("Serial")
        ui.type_into("#serial-device", self.pair.near + "-gone")
        ui.click("Open")
        wait_until(lambda: "There is no device" in ui.text_of(ui.one("[data-serial-form] [role='alert']")),
                   what="the form's error")


@needs_peer(socat_missing())
class SerialServer(AppTestCase):
    """A console cable saved as a server: only the line's own settings are asked."""

    def setUp(self):
        super().setUp()
        self.pair = SerialPair()
        self.addCleanup(self.pair.close)

    def test_a_saved_line_opens_from_the_tree_and_comes_back_with_its_workspace(self):
        app, ui, profile = start_logged_in(self, Connect)
        ui.click("Server")
        Select(ui.one("#server-protocol")).select_by_value("serial")
        ui.one("[data-serial-line-fields]")
        for network_field in ("#server-host", "#server-port", "#server-username", "#server-password"):
            self.assertFalse(ui.all(network_field), f"{network_field} is not asked for a serial line")
        ui.type_into("#server-name", "console")
        ui.type_into("#serial-device", self.pair.near)
        Select(ui.one("#serial-speed")).select_by_value("9600")
        Select(ui.one("#serial-enter")).select_by_value("crlf")
        ui.click("Create Server")
        ui.wait_gone("Add New Server")
        server = next(s for s in app.invoke("list_servers") if s["name"] == "console")
        self.assertEqual((server["protocol"], server["host"], server["serial"]["speed"], server["serial"]["enter"]),
                         ("serial", self.pair.near, 9600, "crlf"))

        ui.tree_row("console").click()
        ui.workspace_tab("console")
        ui.type_in_terminal("show version" + Keys.ENTER)
        ui.wait_terminal("got:show version")
        self.assertEqual(self.pair.received, b"show version\r\n")
        first = ui.terminal_session()
        wait_until(lambda: "serial" in (app.js("return localStorage.getItem('connextk5_workspaces')") or ""),
                   what="the serial tab in the snapshot")

        # The workspace comes back on the line, on a session of its own.
        ui.reload_and_log_in(profile["id"])
        ui.workspace_tab("console")
        wait_until(lambda: ui.all("[data-terminal-session]") and ui.terminal_session() != first,
                   what="the terminal on a new session")
        ui.type_in_terminal("show clock" + Keys.ENTER)
        ui.wait_terminal("got:show clock")


if __name__ == "__main__":
    unittest.main()
