"""A dropped SSH terminal comes back by itself, as a user on a flaky network or with a restarting server sees it:
the connection cut under the terminal (a relay that drops it) and the server restarted on its port. The terminal
counts down, tries again with growing pauses, comes back in its folder, and brings the workspace's file pane and
the server's forward back with it; a resume from suspend (logind's signal on the system bus) tries at once;
"Reconnect now" does not wait; a refused login stops the tries; the preference turns it all off. An insights tab
comes back by itself too. The network
coming back (GLib's network monitor seeing a default route again) tries at once too: that test runs in a network
namespace of its own, where it takes the route away and brings it back without touching the machine's network."""

import os
import subprocess
import sys
import time
import unittest

from k5e2e import PrivateBus, free_port, wait_until
from k5ui import set_preferences, start_logged_in
from sshd import PASSWORD, USER, SshdTestCase, add_loopback_server, user_folder
from tcp_peers import CuttingRelay, EchoServer, exchange
from test_ui_files import Files


class SystemBus(PrivateBus):
    """The system bus; `resume()` sends logind's wake-up signal."""

    def resume(self):
        subprocess.run(["dbus-send", f"--bus={self.address}", "--type=signal", "/org/freedesktop/login1",
                        "org.freedesktop.login1.Manager.PrepareForSleep", "boolean:false"], check=True, timeout=30)


class FlakyServer(SshdTestCase):
    """The app with a saved server "flaky" reached through a relay the test can cut."""

    def setUp(self):
        super().setUp()
        self.relay = CuttingRelay(self.sshd.port)
        self.addCleanup(self.relay.close)
        self.bus = SystemBus()
        self.addCleanup(self.bus.close)

    def start(self):
        app, ui, profile = start_logged_in(self, Files, DBUS_SYSTEM_BUS_ADDRESS=self.bus.address)
        self.sshd.trust_in(app.workspace, port=self.relay.port)
        server = add_loopback_server(app, self.sshd, name="flaky", port=self.relay.port)
        ui.reload_and_log_in(profile["id"])
        return app, ui, profile, server

    def wait_for_try(self, ui, n, failed, timeout=30):
        """Waits until the terminal counts down to try number `n`; a time-out names what it showed last. While
        it tries, it never says the terminal is no longer active."""
        shown = [""]

        def counting():
            shown[0] = ui.text_of(ui.one("[data-session-end]"))
            self.assertNotIn("no longer active", shown[0])
            return f"(attempt {n})" in shown[0]
        try:
            wait_until(counting, timeout=timeout, what=failed, interval=0.05)
        except AssertionError as timed_out:
            raise AssertionError(f"{timed_out}; the terminal showed: {shown[0]!r}") from None

    def back_in(self, ui, old_session, folder, n):
        """Waits for the terminal on a new session, then shows it works in `folder`."""
        wait_until(lambda: ui.all("[data-terminal-session]") and ui.terminal_session() != old_session
                   and not ui.all("[data-session-end]"), timeout=30, what="the terminal back")
        ui.type_in_terminal(f'echo "at=$(pwd) n=$((0+{n}))"\n')
        ui.wait_terminal(f"at={folder} n={n}")
        return ui.terminal_session()


class Reconnect(FlakyServer):
    def test_cut_and_restart_bring_the_terminal_back_in_its_folder_with_its_files_and_forward(self):
        app, ui, _, server = self.start()
        folder = user_folder(self, "k5back")
        (folder / "marker.txt").write_text("here\n")
        echo = EchoServer()
        self.addCleanup(echo.close)

        ui.open_server("flaky", "Terminal")
        ui.workspace_tab("flaky")
        ui.type_in_terminal(f"cd {folder} && echo ready-$((2+3))\n")
        ui.wait_terminal("ready-5")
        # The prompt after it has told the terminal its folder.
        ui.type_in_terminal("echo told-$((1+1))\n")
        ui.wait_terminal("told-2")
        session = ui.terminal_session()
        forward = app.invoke("port_forward_create", {"sessionId": session, "serverId": server["id"], "input": {
            "name": "echo", "type": "local-to-remote", "localPort": 0, "remoteHost": "127.0.0.1",
            "remotePort": echo.port, "autoStart": False, "autoReconnect": False}})
        port = self.free_forward_port(app, server, forward)
        app.invoke("port_forward_start", {"serverId": server["id"], "forwardId": forward["id"], "sessionId": session})
        self.assertEqual(exchange(port, b"before"), b"before")

        ui.click("New Tab")
        ui.menu_item("SFTP Browser").click()
        ui.go_to("remote", str(folder))
        ui.row("remote", "marker.txt")
        ui.workspace_tab("flaky").click()

        # The network drops under every connection: the terminal comes back by itself in its folder.
        cut = time.monotonic()
        self.relay.cut()
        session = self.back_in(ui, session, folder, 1)
        self.assertLess(time.monotonic() - cut, 20)
        # What the terminal showed before stays above the new session, under a separator line.
        lines = ui.terminal_text().split("\n")
        self.assertIn("ready-5", lines)
        self.assertLess(lines.index("ready-5"), lines.index("──────── reconnected ────────"))
        self.assertEqual(sum(line == "──────── reconnected ────────" for line in lines), 1)
        # The forward rides the new connection, and the file pane has one again.
        wait_until(lambda: exchange(port, b"after") == b"after", what="the forward on the new connection")
        ui.workspace_tab("Files").click()
        ui.row("remote", "marker.txt", timeout=30)
        self.assertFalse(ui.shows("The SSH connection has been lost"))
        ui.workspace_tab("flaky").click()

        # The server restarts on its port.
        self.sshd.restart()
        session = self.back_in(ui, session, folder, 2)

        # While the network stays down the pauses grow; "Reconnect now" does not wait for the next one.
        self.relay.refusing = True
        self.relay.cut()
        self.wait_for_try(ui, 3, "two failed tries")
        self.relay.refusing = False
        ui.click("Reconnect now")
        session = self.back_in(ui, session, folder, 3)

        # A resume from suspend tries at once, whatever the pause.
        self.relay.refusing = True
        self.relay.cut()
        self.wait_for_try(ui, 4, "three failed tries")
        self.relay.refusing = False
        self.bus.resume()
        session = self.back_in(ui, session, folder, 4)

        # A login the server refuses is not tried again and again.
        app.invoke("update_server", {"id": server["id"], "server": {
            "name": "flaky", "host": "127.0.0.1", "port": self.relay.port, "username": server["username"],
            "authType": "password", "protocol": "ssh", "password": PASSWORD + "-wrong"}})
        self.relay.cut()
        ui.wait_text("Stopped reconnecting by itself", timeout=30)
        time.sleep(3)
        self.assertFalse(ui.all("[data-reconnect-in]"))

    def test_an_insights_tab_comes_back_on_a_new_session_by_itself(self):
        _, ui, _, _ = self.start()
        ui.open_server("flaky", "Insights")
        dashboard = lambda: ui.one("[aria-label='Server Insights']", timeout=30)
        samples = lambda: int(ui.one("[data-samples]").get_attribute("data-samples"))
        wait_until(lambda: samples() >= 1, timeout=30, what="a metrics point")
        session = dashboard().get_attribute("data-session-id")

        # No terminal drives it: the tab counts down and connects again itself, then draws the new session's points.
        self.relay.refusing = True
        self.relay.cut()
        self.wait_for_try(ui, 2, "a failed try counted")
        self.relay.refusing = False
        ui.click("Reconnect now")
        wait_until(lambda: dashboard().get_attribute("data-session-id") != session and not ui.all("[data-session-end]"),
                   timeout=30, what="the dashboard on a new session")
        wait_until(lambda: samples() >= 1, timeout=30, what="a metrics point of the new session")

    def test_a_host_reached_by_quick_connect_comes_back_with_its_file_pane(self):
        _, ui, _, _ = self.start()
        folder = user_folder(self, "k5quick")
        (folder / "marker.txt").write_text("here\n")
        ui.quick_connect(f"ssh -p {self.relay.port} {USER}@127.0.0.1", PASSWORD)
        ui.type_in_terminal(f"cd {folder} && echo ready-$((2+3))\n")
        ui.wait_terminal("ready-5")
        ui.type_in_terminal("echo told-$((1+1))\n")
        ui.wait_terminal("told-2")
        session = ui.terminal_session()
        ui.click("New Tab")
        ui.menu_item("SFTP Browser").click()
        ui.go_to("remote", str(folder))
        ui.row("remote", "marker.txt")
        terminal = f"{USER}@127.0.0.1:{self.relay.port}"
        ui.workspace_tab(terminal).click()

        # Unsaved, the host is reached again the way it was: the terminal in its folder, and the file pane.
        self.relay.cut()
        self.back_in(ui, session, folder, 1)
        ui.workspace_tab("Files").click()
        ui.row("remote", "marker.txt", timeout=30)
        self.assertFalse(ui.shows("The SSH connection has been lost"))

    def free_forward_port(self, app, server, forward):
        """Gives the forward a local port of its own; answers it."""
        port = free_port()
        app.invoke("port_forward_update", {"serverId": server["id"], "forwardId": forward["id"], "input": {
            "name": "echo", "type": "local-to-remote", "localPort": port, "remoteHost": "127.0.0.1",
            "remotePort": forward["remotePort"], "autoStart": False, "autoReconnect": False}})
        return port

    def test_with_the_preference_off_a_lost_terminal_waits_for_the_user(self):
        app, ui, profile, _ = self.start()
        set_preferences(app, autoReconnect=False)
        ui.reload_and_log_in(profile["id"])
        ui.open_server("flaky", "Terminal")
        ui.type_in_terminal("echo ready-$((3+4))\n")
        ui.wait_terminal("ready-7")
        session = ui.terminal_session()
        self.relay.cut()
        panel = ui.one("[data-session-end]", timeout=30)
        time.sleep(3)
        self.assertIn("The terminal is no longer active.", ui.text_of(panel))
        self.assertFalse(ui.all("[data-reconnect-in]"))
        self.assertEqual(ui.terminal_session(), session)
        ui.click("Reconnect")
        wait_until(lambda: ui.terminal_session() != session and not ui.all("[data-session-end]"), timeout=30,
                   what="the terminal back")


IN_NAMESPACE = "K5_TEST_IN_NETNS"


class NetworkReturnInNamespace(unittest.TestCase):
    """Runs `NetworkReturn` in a network namespace of its own (loopback up, a default route on it), with every
    peer it starts: the app, its WebDriver, Xvfb, sshd and the relay."""

    def test_the_network_coming_back_tries_at_once(self):
        if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode != 0:
            self.skipTest("no network namespace can be made here (unshare --net needs CAP_SYS_ADMIN)")
        script = ("ip link set lo up && ip route add default dev lo && "
                  f"exec {sys.executable} -m unittest -v test_ui_reconnect.NetworkReturn")
        done = subprocess.run(["unshare", "--net", "sh", "-c", script], env={**os.environ, IN_NAMESPACE: "1"},
                              cwd=os.path.dirname(os.path.abspath(__file__)), capture_output=True, text=True,
                              timeout=600)
        print(done.stderr, file=sys.stderr)
        self.assertEqual(done.returncode, 0, "the test in the namespace failed")
        self.assertNotIn("skipped=", done.stderr, "the test in the namespace did not run")


def load_tests(loader, tests, pattern):
    """`NetworkReturn` is run by `NetworkReturnInNamespace` inside its namespace, by name, and not again here."""
    if os.environ.get(IN_NAMESPACE) == "1":
        return tests
    return unittest.TestSuite(suite for suite in tests if not any(isinstance(t, NetworkReturn) for t in suite))


class NetworkReturn(FlakyServer):
    def setUp(self):
        if os.environ.get(IN_NAMESPACE) != "1":
            self.skipTest("runs inside its own network namespace, started by NetworkReturnInNamespace")
        super().setUp()

    @staticmethod
    def route(action):
        """Adds or takes away the namespace's default route, which is what GLib's netlink monitor calls the
        network being available."""
        subprocess.run(["ip", "route", action, "default", "dev", "lo"], check=True, timeout=30)

    def test_the_network_coming_back_tries_at_once(self):
        _, ui, _, _ = self.start()
        ui.open_server("flaky", "Terminal")
        ui.type_in_terminal("cd /tmp && echo ready-$((2+3))\n")
        ui.wait_terminal("ready-5")
        ui.type_in_terminal("echo told-$((1+1))\n")
        ui.wait_terminal("told-2")
        session = ui.terminal_session()

        # The network goes away under the terminal; tries fail until the pause before the next one is long.
        self.route("del")
        self.relay.refusing = True
        self.relay.cut()
        self.wait_for_try(ui, 5, "four failed tries", timeout=60)
        self.relay.refusing = False
        planned = time.monotonic() + int(ui.one("[data-reconnect-in]").get_attribute("data-reconnect-in"))
        self.route("add")
        self.back_in(ui, session, "/tmp", 1)
        self.assertLess(time.monotonic(), planned, "back before the planned try: the network's return tried")


if __name__ == "__main__":
    unittest.main()
