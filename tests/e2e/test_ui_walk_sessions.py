"""A new user's walk through what a connection brings along: the forwards marked "Auto-start" start when the
server connects, after logging in and after a restart, and one that cannot start says why in plain words; the
forwards' heading counts those it lists. After a restart every workspace comes back at once, each saying it
connects, and the server's row leads to it rather than to a second one. A key passphrase the user did not ask to keep lasts as long as the
sessions that use it, and the click that needed it goes on once it is given."""

import os
import socket
import unittest

from selenium.webdriver.common.by import By

from k5e2e import free_port, wait_until
from k5ui import saved_workspaces, start_logged_in
from sshd import SshdTestCase, add_loopback_server, make_key, user_home
from tcp_peers import EchoServer, SilentServer, exchange
from test_ui_connect import Connect
from test_ui_ssh_setup import SshSetup


class WalkSessions(SshdTestCase):
    def test_auto_start_forwards_start_with_the_connection_after_login_and_after_a_restart(self):
        echo = EchoServer()
        self.addCleanup(echo.close)
        taken = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(taken.close)
        app, ui, profile = start_logged_in(self, Connect)
        server = add_loopback_server(app, self.sshd)
        port = free_port()

        def forward(name, local_port, auto_start):
            return app.invoke("port_forward_create", {"sessionId": "", "serverId": server["id"], "input": {
                "name": name, "type": "local-to-remote", "localPort": local_port, "remoteHost": "127.0.0.1",
                "remotePort": echo.port, "autoStart": auto_start, "autoReconnect": False}})

        forward("echo", port, True)
        forward("busy", taken.getsockname()[1], True)
        forward("by hand", free_port(), False)

        def status():
            return {f["name"]: f["status"] for f in app.invoke("port_forward_list", {"serverId": server["id"]})}

        payload = os.urandom(50_000)
        for when in ("after login", "after a restart"):
            with self.subTest(when):
                if when == "after login":
                    ui.reload_and_log_in(profile["id"])
                    ui.tree_row("loopback").click()
                    ui.wait_text("Choose what you'd like to open")
                else:
                    wait_until(lambda: (saved_workspaces(app) or {}).get("workspaces"), what="the workspace saved")
                    app = self.restart_app()
                    ui = Connect(app).reload_and_log_in(profile["id"])
                wait_until(lambda: status() == {"echo": "active", "busy": "error", "by hand": "stopped"},
                           what="the auto-start forwards started")
                self.assertEqual(exchange(port, payload), payload)
                ui.wait_text('Port forward "busy" could not start: ')
                self.assertNotIn("os error", app.js("return document.body.innerText"))

                # The Tools tab (restored on screen after the restart) lists all three, the heading counts them,
                # the failed one says why.
                if when == "after login":
                    ui.click("Tools")
                ui.wait_text("Active Forwards (3)")
                card = wait_until(lambda: next((c for c in ui.all("[data-forward-id]") if "busy" in ui.text_of(c)), None),
                                  what="the busy forward's card")
                wait_until(lambda: "The port is already in use by another program" in ui.text_of(card),
                           what="the reason in plain words")

    def test_an_unticked_passphrase_lasts_while_its_sessions_do_and_the_clicked_action_goes_on(self):
        home = user_home(self)
        key = make_key(home / ".ssh" / "id_ed25519", passphrase="correct horse")
        self.sshd.authorize(f"{key}.pub")
        app, ui, _ = start_logged_in(self, SshSetup, HOME=str(home))
        ui.add_key_file_server("keyed", self.sshd.port, key)

        def give_passphrase():
            ui.wait_text(f"Enter the passphrase of {key}")
            ui.type_into("#key-passphrase", "correct horse")
            ui.click("Unlock Key")
            ui.wait_gone("Key Passphrase")

        def new_terminal(title):
            ui.click("New Tab")
            ui.menu_item("Terminal").click()
            ui.wait_text(title)

        ui.tree_row("keyed").click()
        give_passphrase()
        ui.click("Terminal")
        ui.workspace_tab("keyed")
        # While a session uses the key, more tabs open without asking.
        new_terminal("keyed (2)")
        ui.click("Close keyed (2)")
        new_terminal("keyed (2)")
        ui.type_in_terminal("echo two-$((1+1))\n")
        ui.wait_terminal("two-2")
        self.assertFalse(ui.shows("Key Passphrase"))

        # With the last of them closed it is forgotten: the next click asks again, then opens what it was for.
        ui.click("Close keyed (2)")
        ui.click("Close keyed")
        ui.wait_text("Choose what you'd like to open")
        ui.click("Terminal")
        give_passphrase()
        ui.workspace_tab("keyed")
        ui.type_in_terminal("echo back-$((2+2))\n")
        ui.wait_terminal("back-4")
        [server] = app.invoke("list_servers")
        self.assertFalse(server["keyPassphraseRemembered"])

    def test_workspaces_come_back_together_and_a_row_clicked_meanwhile_opens_no_second_one(self):
        silent = SilentServer()
        self.addCleanup(silent.close)
        app, ui, profile = start_logged_in(self, Connect)
        add_loopback_server(app, self.sshd, name="silent", port=silent.port)
        add_loopback_server(app, self.sshd)
        ui.reload_and_log_in(profile["id"])
        # A workspace on a server that never answers, saved first, and a terminal on one that does.
        ui.tree_row("silent").click()
        ui.wait_text("Connecting to silent...")
        ui.show_servers()
        ui.tree_row("loopback").click()
        ui.click("Terminal")
        ui.workspace_tab("loopback")
        wait_until(lambda: [len(ws["tabs"]) for ws in (saved_workspaces(app) or {}).get("workspaces", [])] == [0, 1],
                   what="both workspaces saved")

        app = self.restart_app()
        ui = Connect(app).reload_and_log_in(profile["id"])
        sessions = lambda: app.js("return document.querySelectorAll('[data-session-workspace]').length")
        # The answering server's terminal works while the silent one still says it connects.
        ui.find_tab("Sessions").click()
        wait_until(lambda: sessions() == 2, what="both workspaces listed")
        ui.one("[data-session-workspace]:last-child").click()
        ui.type_in_terminal("echo back-$((1+1))\n")
        ui.wait_terminal("back-2")
        self.assertTrue(ui.shows("Connecting to silent..."))
        # Its row leads to the workspace being restored.
        ui.show_servers()
        ui.tree_row("silent").click()
        ui.find_tab("Sessions").click()
        self.assertEqual(sessions(), 2)


if __name__ == "__main__":
    unittest.main()
