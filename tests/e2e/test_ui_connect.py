"""The product's main path on the real app, the real core and a real sshd: a new user adds a folder and a server
through the dialogs, opens it, and works in terminal tabs; local shells; the workspace across a restart."""

import json
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from k5e2e import AppTestCase, create_logged_in_profile, create_profile, wait_until
from k5ui import STRONG, Screen, saved_workspaces, set_preferences, start_logged_in, xpath_text
from sshd import PASSWORD as SSH_PASSWORD, USER as SSH_USER, SshdTestCase, add_loopback_server


class Connect(Screen):
    """The connection manager's screens."""

    def tree_row(self, name):
        path = f"//*[@role='treeitem'][.//span[normalize-space(.)={xpath_text(name)}]]"
        return wait_until(lambda: next((e for e in self.driver.find_elements(By.XPATH, path) if e.is_displayed()), None),
                          what=f"tree row {name!r}")

    def show_servers(self):
        self.find_tab("Servers").click()

    def add_folder(self, name):
        self.click("Folder")
        self.type_into("#folder-name", name)
        self.click("Create Folder")
        self.wait_gone("Create New Folder")

    def fill_server_address(self, name, port, folder=None):
        """Opens the new server form and fills in the loopback server at `port` and the test user."""
        self.click("Server")
        self.one("#server-name")
        if folder:
            Select(self.one("#server-folder")).select_by_visible_text(folder)
        self.type_into("#server-name", name)
        self.type_into("#server-host", "127.0.0.1")
        self.set_number("#server-port", port)
        self.type_into("#server-username", SSH_USER)

    def add_server(self, name, port, folder=None, password=SSH_PASSWORD):
        self.fill_server_address(name, port, folder)
        self.type_into("#server-password", password)
        self.click("Create Server")
        self.wait_gone("Add New Server")

    def open_server(self, name, opener):
        """Selects the saved server and opens `opener` ("Terminal", "SFTP Browser", ...) on it."""
        self.tree_row(name).click()
        self.wait_text("Choose what you'd like to open")
        self.click(opener)

    def quick_connect(self, line, password=None):
        """Opens quick connect on `line` from the palette; with a password, types it and connects."""
        self.shortcut("p", shift=True)
        self.type_into("input[aria-label='Search snippets, commands, servers and actions']", line)
        wait_until(lambda: self.all("[data-palette-entry='q-typed']"), what="the connect entry")
        self.press(Keys.ENTER)
        if password is not None:
            self.type_into("#quick-connect-password", password)
            self.click("Connect")

    def open_new_server(self, port, opener):
        """Adds the loopback server and opens `opener` on it."""
        self.add_server("loopback", port)
        self.open_server("loopback", opener)

    # --- terminals --------------------------------------------------------------------------------------
    def active_terminal(self):
        """The shown terminal's container (the emulator's host element)."""
        return self.one("[data-terminal-session] .k5-terminal")

    def terminal_session(self):
        return self.session.js("return arguments[0].closest('[data-terminal-session]').dataset.terminalSession",
                               self.active_terminal())

    def terminal_text(self):
        """The whole buffer of the shown terminal, line by line."""
        return self.session.js(
            "const t = arguments[0].k5Terminal; const b = t.buffer.active; const out = [];"
            "for (let i = 0; i < b.length; i++) out.push(b.getLine(i).translateToString(true));"
            "return out.join('\\n');", self.active_terminal())

    def terminal_size(self):
        return self.session.js("const t = arguments[0].k5Terminal; return [t.rows, t.cols];", self.active_terminal())

    def type_in_terminal(self, text):
        self.active_terminal().click()
        ActionChains(self.driver).send_keys(text).perform()

    def wait_terminal(self, text, timeout=20):
        try:
            wait_until(lambda: text in self.terminal_text(), timeout, what=f"{text!r} in the terminal")
        except AssertionError:
            raise AssertionError(f"{text!r} not in the terminal:\n{self.terminal_text().rstrip()}") from None


class MainPath(SshdTestCase):
    def test_new_user_adds_a_server_and_works_in_its_terminal(self):
        app, ui, _ = start_logged_in(self, Connect)
        ui.wait_text("Welcome to K5-WorkSpace")

        ui.add_folder("Lab")
        ui.tree_row("Lab")
        ui.add_server("loopback", self.sshd.port, folder="Lab")
        ui.tree_row("Lab").click()
        ui.tree_row("loopback").click()
        ui.wait_text("Choose what you'd like to open")
        ui.click("Terminal")
        ui.workspace_tab("loopback")

        # A command and its output.
        ui.type_in_terminal("echo e2e-$((40+2))\n")
        ui.wait_terminal("e2e-42")

        # "é" is C3 A9: the shell writes the two bytes apart, in two output events.
        ui.type_in_terminal("printf 'x\\303'; sleep 0.5; printf '\\251y\\n'\n")
        ui.wait_terminal("xéy")

        # The terminal's size reaches the remote side, and follows the area when the sidebar collapses.
        rows, cols = ui.terminal_size()
        ui.type_in_terminal("stty size\n")
        ui.wait_terminal(f"{rows} {cols}")
        ui.click("Collapse Sidebar")
        wait_until(lambda: ui.terminal_size()[1] > cols, what="a wider terminal")
        rows2, cols2 = ui.terminal_size()
        ui.type_in_terminal("clear; stty size\n")
        ui.wait_terminal(f"{rows2} {cols2}")
        ui.click("Expand Sidebar")

        # Search finds text in the output.
        ui.type_in_terminal("echo needle-$((6*7))\n")
        ui.wait_terminal("needle-42")
        ui.active_terminal().click()
        ui.shortcut("f")
        ui.type_into("input[aria-label='Search terminal output']", "NEEDLE-42")
        wait_until(lambda: app.js("return arguments[0].k5Terminal.getSelection()", ui.active_terminal()) == "needle-42",
                   what="the match selected")
        ui.press(Keys.ESCAPE)
        ui.wait_gone("Type to search")

        # The shell ends: the panel, then a reconnect on a new session below the earlier output.
        first = ui.terminal_session()
        ui.type_in_terminal("exit\n")
        ui.wait_text("Session Ended")
        ui.wait_terminal("[SESSION ENDED]")
        ui.click("Reconnect")
        ui.wait_gone("Session Ended")
        wait_until(lambda: ui.terminal_session() != first, what="the new session")
        ui.type_in_terminal("echo back-$((1+1))\n")
        ui.wait_terminal("back-2")
        # The earlier output stays above the new session, one line between them.
        text = ui.terminal_text()
        self.assertLess(text.index("needle-42"), text.index("──────── reconnected ────────"))
        self.assertLess(text.index("──────── reconnected ────────"), text.rindex("back-2"))
        # The old session was released when its tab moved on.
        wait_until(lambda: app.call("ssh_send_input", {"sessionId": first, "data": [10]})["ok"] is False,
                   what="the old session gone")

        # A second tab is a connection of its own.
        reconnected = ui.terminal_session()
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("loopback (2)")
        wait_until(lambda: ui.terminal_session() not in ("", reconnected), what="the second tab's session")
        second = ui.terminal_session()
        ui.type_in_terminal("echo two-$((1+1))\n")
        ui.wait_terminal("two-2")

        # Closing the tab ends its connection; the first tab keeps working.
        ui.click("Close loopback (2)")
        wait_until(lambda: app.call("ssh_send_input", {"sessionId": second, "data": [10]})["ok"] is False,
                   what="the closed tab's session gone")
        self.assertEqual(ui.terminal_session(), reconnected)

        # A local shell tab from the navigation bar.
        ui.click("Open local terminal")
        ui.wait_text("Local Terminal 1")
        ui.type_in_terminal("echo local-$((2+3))\n")
        ui.wait_terminal("local-5")
        shell = ui.terminal_session()
        ui.click("Close Local Terminal 1")
        ui.wait_text("Choose what you'd like to open")
        wait_until(lambda: app.call("local_shell_input", {"sessionId": shell, "data": "\n"})["ok"] is False,
                   what="the local shell ended")

        # Ctrl+Tab cycles the two workspaces, but only while the connection manager is on screen.
        ctrl_tab = ActionChains(ui.driver).key_down(Keys.CONTROL).send_keys(Keys.TAB).key_up(Keys.CONTROL)
        ctrl_tab.perform()
        wait_until(lambda: ui.terminal_session() == reconnected, what="the server's workspace again")
        ui.click("Vault-K5")
        ui.wait_gone("Choose what you'd like to open")
        ctrl_tab.perform()
        ui.click("ConnectK5")
        self.assertEqual(ui.terminal_session(), reconnected)

    def test_an_exit_the_user_typed_ends_the_session_and_a_lost_connection_is_lost(self):
        app, ui, profile = start_logged_in(self, Connect)
        # A lost connection as it stays with automatic reconnect off (test_ui_reconnect has it on).
        set_preferences(app, autoReconnect=False)
        ui.reload_and_log_in(profile["id"])
        ui.open_new_server(self.sshd.port, "Terminal")
        ui.workspace_tab("loopback")
        # (what the shell is sent, the line the terminal ends with, the panel's kind, its words, the other end's line)
        endings = [
            # The shell leaves with a status: the session ended, nothing was lost.
            ("exit 3\n", "[SESSION ENDED]", "exited",
             ["Session Ended", "The remote shell exited with status 3. The terminal is no longer active."], "[DISCONNECTED]"),
            # The server's side of the connection dies under the shell: that is a lost connection.
            ("kill -9 $PPID\n", "[DISCONNECTED]", "lost",
             ["Connection Lost", "The SSH session has been disconnected. The terminal is no longer active."], "[SESSION ENDED]"),
        ]
        for n, (command, line, kind, words, other_line) in enumerate(endings):
            with self.subTest(kind):
                if n:
                    ui.click("Reconnect")
                    wait_until(lambda: not ui.all("[data-session-end]"), what="the panel gone")
                ui.type_in_terminal(f"echo ready-$((1+{n}))\n")
                ui.wait_terminal(f"ready-{1 + n}")
                ui.type_in_terminal(command)
                ui.wait_terminal(line)
                panel = ui.one("[data-session-end]")
                self.assertEqual(panel.get_attribute("data-session-end"), kind)
                for text in words:
                    self.assertIn(text, ui.text_of(panel))
                self.assertNotIn(other_line, ui.terminal_text())

    def test_workspace_survives_a_restart_and_returns_to_its_directory_without_running_its_name(self):
        app, ui, profile = start_logged_in(self, Connect)
        add_loopback_server(app, self.sshd)
        ui.reload_and_log_in(profile["id"])
        ui.tree_row("loopback").click()
        ui.click("Terminal")
        ui.workspace_tab("loopback")
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("loopback (2)")
        def both_tabs_saved():
            saved = saved_workspaces(app)
            return bool(saved and saved["workspaces"] and len(saved["workspaces"][0]["tabs"]) == 2)

        wait_until(both_tabs_saved, what="the snapshot of both tabs")

        # A directory whose name would run a command if it were typed unquoted.
        base = Path(tempfile.mkdtemp(prefix="k5restore-"))
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        os.chmod(base, 0o777)
        hostile = base / "it's'; touch k5-pwned; echo '"
        hostile.mkdir()
        os.chmod(hostile, 0o777)

        app = self.restart_app()
        ui = Connect(app)
        ui.wait_text("Welcome Back")
        snapshot = saved_workspaces(app)
        self.assertEqual(snapshot["profileName"], "Ops")
        self.assertEqual([t["title"] for t in snapshot["workspaces"][0]["tabs"]], ["loopback", "loopback (2)"])
        # The file manager's path, as it would have saved it; as in a snapshot of an earlier version, the
        # terminals carry no folder of their own, so they start at the file manager's.
        snapshot["workspaces"][0]["sftpState"] = {"remotePath": str(hostile), "localPath": ""}
        for tab in snapshot["workspaces"][0]["tabs"]:
            tab.pop("cwd", None)
        app.js("localStorage.setItem('connextk5_workspaces', arguments[0])", json.dumps(snapshot))

        ui.log_in(profile["id"])
        wait_until(lambda: len(ui.all("[data-terminal-session]")) == 2, what="both terminals")
        sessions = {e.get_attribute("data-terminal-session") for e in ui.all("[data-terminal-session]")}
        self.assertEqual(len(sessions), 2, "each restored terminal is a shell of its own")
        self.assertEqual(app.js("return document.querySelector('[data-tab-id][aria-selected=true]').textContent"), "loopback (2)")
        ui.type_in_terminal("pwd\n")
        ui.wait_terminal(str(hostile))
        time.sleep(0.5)
        self.assertEqual([p.name for p in hostile.iterdir()], [])
        self.assertFalse(Path(f"/home/{SSH_USER}/k5-pwned").exists())
        self.assertFalse((base / "k5-pwned").exists())


class Settings(AppTestCase):
    def test_credentials_preferences_and_a_backup_into_a_new_profile(self):
        # The backup goes where the user picks, here the test's own downloads folder.
        downloads = self.workspace.root / "downloads"
        downloads.mkdir()
        config = self.workspace.root / "config"
        config.mkdir(exist_ok=True)
        (config / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        app.invoke("create_server", {"server": {
            "name": "db <b>1</b>", "host": "db.internal", "port": 2222, "username": "admin",
            "authType": "password", "protocol": "ssh", "password": "s3cret-Pa55"}})
        ui = Connect(app).reload_and_log_in(profile["id"])

        # Credentials show only after the master password, and again only after it.
        ui.tree_row("db <b>1</b>")
        ui.click("More actions for db <b>1</b>")
        ui.menu_item("Server Info").click()
        ui.wait_text("ssh://admin@db.internal:2222")
        ui.click("Show")
        ui.one("#confirm-master-password")
        self.assertEqual(ui.all("[data-credential]"), [])
        ui.type_into("#confirm-master-password", STRONG)
        ui.click("Confirm")
        self.assertEqual(ui.one("[data-credential=password]").text, "s3cret-Pa55")
        ui.click("Hide")
        wait_until(lambda: ui.all("[data-credential]") == [], what="the credentials hidden")
        ui.click("Show")
        ui.one("#confirm-master-password")
        ui.click("Cancel")
        ui.wait_gone("Security verification required")
        ui.press(Keys.ESCAPE)
        ui.wait_gone("Connection details and configuration")

        # Preferences: a refused value keeps the dialog; a valid one is kept across a restart.
        ui.click("Open settings")
        ui.click("Editor")
        ui.type_into("#pref-autosave", "250")
        ui.click("Save")
        ui.wait_text("Autosave delay must be at least 500 milliseconds")
        ui.type_into("#pref-autosave", "1500")
        ui.click("Save")
        ui.wait_gone("Configure editor behavior and autosave settings")

        # Backup: exported, then imported into a new profile.
        ui.click("Open settings")
        ui.click("Backup & Restore")
        self.workspace.answer_dialogs(open=str(downloads))
        ui.click("Export to Folder")
        folder = ui.one("[data-exported-to]").text
        self.assertEqual(Path(folder).parent, downloads)
        self.assertIn("s3cret-Pa55", Path(folder, "server_connections.json").read_text())
        ui.click("Cancel")

        app = self.restart_app()
        ui = Connect(app)
        ui.wait_text("Welcome Back")
        self.assertEqual(json.loads(app.js("return localStorage.getItem('appPreferences')"))["autosaveDelay"], 1500)
        fresh = create_profile(app, STRONG, name="Fresh")
        ui.reload_and_log_in(fresh["id"])
        ui.wait_text("Welcome to K5-WorkSpace")
        ui.click("Open settings")
        ui.wait_text("Backup & Restore")
        self.workspace.answer_dialogs(open=folder)
        ui.click("Import from Folder")
        ui.wait_text("Application backup imported successfully!")
        ui.click("Cancel")
        ui.tree_row("db <b>1</b>")
        ui.wait_gone("Application backup imported successfully!")  # the toast lies over the bar
        ui.click("Open settings")
        ui.click("Editor")
        self.assertEqual(ui.one("#pref-autosave").get_attribute("value"), "1500")


class TerminalAddresses(AppTestCase):
    def test_only_web_addresses_reach_the_opener_and_no_window_opens(self):
        # The core hands addresses to xdg-open; this one only writes them down.
        stubs = self.workspace.root / "bin"
        stubs.mkdir()
        opened = self.workspace.root / "opened.txt"
        (stubs / "xdg-open").write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
        (stubs / "xdg-open").chmod(0o755)
        self.opened = lambda: opened.read_text().splitlines() if opened.exists() else []
        app, ui, _ = start_logged_in(self, Connect, PATH=f"{stubs}:{os.environ['PATH']}")
        ui.click("Connect Local Terminal")
        ui.wait_text("Local Terminal 1")
        ui.type_in_terminal("clear; printf 'go https://example.org/k5?a=1 or javascript:alert(1)\\n'\n")
        # The output line itself, not the typed command that holds the same text.
        row = wait_until(lambda: app.js(
            "const b = arguments[0].k5Terminal.buffer.active;"
            "for (let i = 0; i < b.length; i++) if (b.getLine(i).translateToString(true).startsWith('go ')) return String(i);",
            ui.active_terminal()), what="the output line")
        row = int(row)

        def menu_for(column, length):
            app.js("arguments[0].k5Terminal.select(arguments[1], arguments[2], arguments[3])",
                   ui.active_terminal(), column, row, length)
            app.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 200, clientY: 200}))",
                   ui.active_terminal())
            return [e.text for e in ui.all("[role=menuitem]")]

        # A web address in the selection can be opened; the desktop opener gets it through the core.
        self.assertEqual(menu_for(3, 26), ["Copy", "Open as URL", "Paste"])
        ui.menu_item("Open as URL").click()
        wait_until(lambda: self.opened() == ["https://example.org/k5?a=1"], what="the opener")

        # Another scheme is never offered.
        self.assertEqual(menu_for(33, 19), ["Copy", "Paste"])
        ui.menu_item("Paste").click()  # an empty clipboard: nothing is typed

        # A click on the detected link goes the same way; no second window is ever made.
        box = app.js("const t = arguments[0].k5Terminal; const r = t.element.querySelector('.xterm-screen').getBoundingClientRect();"
                     "return [r.width / t.cols, r.height / t.rows, r.left, r.top];", ui.active_terminal())
        cell_w, cell_h, left, top = box
        x, y = left + cell_w * 10.5, top + cell_h * (row - app.js("return arguments[0].k5Terminal.buffer.active.viewportY", ui.active_terminal()) + 0.5)
        app.js("const el = document.elementFromPoint(arguments[0], arguments[1]);"
               "for (const type of ['mousemove', 'mousedown', 'mouseup', 'click'])"
               "  el.dispatchEvent(new MouseEvent(type, {bubbles: true, clientX: arguments[0], clientY: arguments[1], button: 0}));",
               x, y)
        wait_until(lambda: len(self.opened()) == 2, what="the link opened")
        self.assertEqual(self.opened()[1], "https://example.org/k5?a=1")
        self.assertEqual(len(app.driver.window_handles), 1)


if __name__ == "__main__":
    unittest.main()
