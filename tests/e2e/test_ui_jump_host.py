"""A host behind a bastion, as a new user with an SSH agent, a key file and ~/.ssh/config has it: the hosts are
imported from the config and the inner host is worked on in the window (terminal, SFTP listing, a port forward,
insights) without a password typed, the app reaching it only through the bastion; agent forwarding follows the
server's switch."""

import os
import unittest

from selenium.webdriver.common.by import By

from k5e2e import free_port, wait_until
from k5ui import start_logged_in
from sshd import USER as SSH_USER, Sshd, SshAgent, SshdTestCase, make_key, user_folder, user_home
from tcp_peers import EchoServer, exchange
from test_ui_files import Files
from test_ui_ssh_setup import ssh_config


def established_ports(pid):
    """The remote ports of the process's established TCP connections (from /proc)."""
    sockets = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            link = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue  # closed meanwhile
        if link.startswith("socket:["):
            sockets.add(link[len("socket:["):-1])
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "01" and fields[9] in sockets:  # 01: ESTABLISHED
                    ports.add(int(fields[2].rsplit(":", 1)[1], 16))
    return ports


class BehindABastion(SshdTestCase):
    """`self.sshd` is the bastion; `self.inner` is reached through it."""

    def setUp(self):
        super().setUp()
        self.inner = Sshd()
        self.addCleanup(self.inner.close)
        self.inner.trust_in(self.workspace)
        self.echo = EchoServer()
        self.addCleanup(self.echo.close)
        self.agent = SshAgent()
        self.addCleanup(self.agent.close)
        # The bastion takes the user's key file; the inner host only the key the agent holds.
        self.home = user_home(self)
        self.sshd.authorize(f"{make_key(self.home / '.ssh' / 'id_ed25519')}.pub")
        agent_key = make_key(self.agent.dir / "agent_key")
        self.agent.add(agent_key)
        self.inner.authorize(f"{agent_key}.pub")
        (self.home / ".ssh" / "config").write_text(ssh_config(bastion=self.sshd.port, inner=self.inner.port))
        # A folder of the test user's with a file to list.
        self.remote = user_folder(self, "k5jump")
        (self.remote / "behind-the-bastion.txt").write_text("inner\n")

    def test_imported_hosts_behind_a_bastion_work_in_the_window_without_a_password(self):
        app, ui, _ = start_logged_in(self, Files, HOME=str(self.home), SSH_AUTH_SOCK=str(self.agent.socket))

        # Import both hosts (into the "SSH config" folder the dialog proposes) and open the inner one.
        ui.click("Import from SSH Config")
        ui.click("Import (2)")
        ui.wait_text("Imported 2 servers")
        ui.tree_row("SSH config").click()
        ui.open_server("inner", "Terminal")
        ui.type_in_terminal("echo inner-$((40+2)) $SSH_CONNECTION\n")
        ui.wait_terminal("inner-42 127.0.0.1")
        self.assertIn(f" 127.0.0.1 {self.inner.port}", ui.terminal_text())
        self.assertFalse(ui.shows("Key Passphrase"))
        # The app itself holds connections to the bastion only.
        ports = established_ports(app.app_pid())
        self.assertIn(self.sshd.port, ports)
        self.assertNotIn(self.inner.port, ports)

        # Agent forwarding is off: the inner shell finds no agent.
        ui.type_in_terminal("ssh-add -l >/dev/null 2>&1; echo \"agent-listed-$?\"\n")
        ui.wait_terminal("agent-listed-2")

        # Forwarding switched on in the server's form: a new terminal's shell uses the user's agent.
        ui.show_servers()
        # The page's own right-click event: after WebDriver's right click, WebKitWebDriver types shifted
        # characters without their Shift.
        app.js("const r = arguments[0].getBoundingClientRect(); arguments[0].dispatchEvent(new MouseEvent("
               "'contextmenu', {bubbles: true, cancelable: true, clientX: r.left + 8, clientY: r.top + 8}))",
               ui.tree_row("inner"))
        ui.menu_item("Edit Server").click()
        switch = ui.one("#server-agent-forwarding")
        self.assertFalse(switch.is_selected())
        ui.wait_text("Anyone with root access on this server can use your agent's keys")
        switch.click()
        ui.click("Update Server")
        ui.wait_gone("Edit Server")
        inner = next(s for s in app.invoke("list_servers") if s["name"] == "inner")
        self.assertTrue(inner["agentForwarding"])
        ui.tree_row("inner").click()
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("inner (2)")
        ui.type_in_terminal("ssh-add -l >/dev/null 2>&1; echo \"agent-listed-$?\"\n")
        ui.wait_terminal("agent-listed-0")

        # An SFTP listing of the inner host.
        ui.click("New Tab")
        ui.menu_item("SFTP Browser").click()
        ui.pane("remote")
        ui.go_to("remote", str(self.remote))
        ui.row("remote", "behind-the-bastion.txt")

        # Insights show the inner host's facts.
        ui.click("New Tab")
        ui.menu_item("Server Insights").click()
        system = ui.one("section[aria-label='System']", timeout=30)
        wait_until(lambda: SSH_USER in ui.text_of(system), what="the user in the system card")

        # A local port forward through the inner host carries bytes.
        ui.click("New Tab")
        ui.menu_item("Tools").click()
        ui.click("Add Forward")
        ui.type_into("#forward-name", "echo")
        port = free_port()
        ui.set_number("#forward-local-port", port)
        ui.type_into("#forward-remote-host", "127.0.0.1")
        ui.set_number("#forward-remote-port", self.echo.port)
        ui.click("Save & Start")
        card = ui.one("[data-forward-id]")
        wait_until(lambda: ui.text_of(card.find_element(By.CSS_SELECTOR, "[data-status]")) == "Active", what="active")
        payload = os.urandom(100_000)
        self.assertEqual(exchange(port, payload), payload)


if __name__ == "__main__":
    unittest.main()
