"""The first connect to a host no known_hosts file holds, in the window: the question shows the key as OpenSSH
does, Cancel refuses and remembers nothing, Trust connects and is remembered; a changed key is refused with
both fingerprints; a jump host's hop asks too."""

import subprocess
import tempfile
import unittest
from pathlib import Path

from k5ui import start_logged_in
from sshd import PASSWORD as SSH_PASSWORD, USER as SSH_USER, Sshd, SshdTestCase
from test_ui_connect import Connect


class HostTrust(SshdTestCase):
    """`self.sshd` is trusted already; the servers asked about are started here, never seen before."""

    def untrusted_sshd(self):
        sshd = Sshd()
        self.addCleanup(sshd.close)
        return sshd

    def question(self, ui):
        return ui.one("[data-host-key-question]", timeout=30)

    def store(self):
        path = self.workspace.app_data_dir / "known_hosts"
        return path.read_text() if path.exists() else ""

    def save_server(self, app, name, sshd, jump=None):
        return app.invoke("create_server", {"server": {
            "name": name, "host": "127.0.0.1", "port": sshd.port, "username": SSH_USER, "authType": "password",
            "protocol": "ssh", "password": SSH_PASSWORD, "jumpServerId": jump}})

    def test_first_connect_asks_cancel_refuses_trust_is_remembered(self):
        fresh = self.untrusted_sshd()
        app, ui, _ = start_logged_in(self, Connect)
        ui.add_server("fresh", fresh.port)

        # Opening the server connects to it: the unknown key is shown as OpenSSH shows it.
        ui.tree_row("fresh").click()
        question = self.question(ui)
        self.assertEqual(ui.text_of(ui.one("[data-host-key-type]")), "ssh-ed25519")
        self.assertEqual(ui.text_of(ui.one("[data-host-key-fingerprint]")), fresh.fingerprint())
        art = subprocess.run(["/usr/bin/ssh-keygen", "-lv", "-f", str(fresh.host_public_key)], check=True,
                             capture_output=True, text=True).stdout.splitlines()[1:]
        shown = ui.session.js("return document.querySelector('[data-host-key-randomart]').textContent")
        self.assertEqual(shown.splitlines(), art)
        self.assertIn(f"[127.0.0.1]:{fresh.port}", ui.text_of(question))
        ui.click("Cancel")
        ui.wait_text("Could not connect to fresh")
        ui.wait_text("was not trusted")
        self.assertFalse(ui.all("[data-host-key-question]"))
        self.assertNotIn(f"[127.0.0.1]:{fresh.port}", self.store())

        # Asked again, since nothing was remembered; trusted this time.
        ui.click("Retry")
        self.question(ui)
        ui.click("Trust and connect")
        ui.wait_text("Choose what you'd like to open", timeout=30)
        self.assertIn(f"[127.0.0.1]:{fresh.port} ssh-ed25519 ", self.store())
        ui.click("Terminal")
        ui.one("[data-terminal-session] .k5-terminal", timeout=30)
        ui.type_in_terminal("echo trusted-$((40+2))\n")
        ui.wait_terminal("trusted-42")

        # The next connect does not ask.
        app.invoke("ssh_connect", {"serverId": self.server_id(app, "fresh")})
        self.assertFalse(ui.all("[data-host-key-question]"))

    def test_a_changed_key_is_refused_with_both_fingerprints(self):
        changed = self.untrusted_sshd()
        with tempfile.TemporaryDirectory() as tmp:
            old = Path(tmp) / "old"
            subprocess.run(["/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(old)], check=True)
            key_type, blob = Path(f"{old}.pub").read_text().split()[:2]
            old_fingerprint = subprocess.run(["/usr/bin/ssh-keygen", "-l", "-f", f"{old}.pub"], check=True,
                                             capture_output=True, text=True).stdout.split()[1]
        self.workspace.app_data_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        with open(self.workspace.app_data_dir / "known_hosts", "a") as f:
            f.write(f"[127.0.0.1]:{changed.port} {key_type} {blob}\n")
        app, ui, _ = start_logged_in(self, Connect)
        ui.add_server("changed", changed.port)
        ui.tree_row("changed").click()
        ui.wait_text("Could not connect to changed", timeout=30)
        error = ui.text_of(ui.one("[role='alert']"))
        self.assertIn("has changed", error)
        self.assertIn(old_fingerprint, error)
        self.assertIn(changed.fingerprint(), error)
        self.assertFalse(ui.all("[data-host-key-question]"))

    def test_a_jump_hosts_hop_asks_too(self):
        bastion = self.untrusted_sshd()
        app, ui, profile = start_logged_in(self, Connect)
        hop = self.save_server(app, "bastion", bastion)
        self.save_server(app, "inner", self.sshd, jump=hop["id"])
        ui.reload_and_log_in(profile["id"])
        ui.tree_row("inner").click()
        question = self.question(ui)
        self.assertIn('jump host "bastion"', ui.text_of(question))
        self.assertIn(f"[127.0.0.1]:{bastion.port}", ui.text_of(question))
        self.assertEqual(ui.text_of(ui.one("[data-host-key-fingerprint]")), bastion.fingerprint())
        ui.click("Trust and connect")
        ui.wait_text("Choose what you'd like to open", timeout=30)
        ui.click("Terminal")
        ui.one("[data-terminal-session] .k5-terminal", timeout=30)
        ui.type_in_terminal("echo inside-$((6*7))\n")
        ui.wait_terminal("inside-42")
        self.assertIn(f"[127.0.0.1]:{bastion.port} ssh-ed25519 ", self.store())

    def server_id(self, app, name):
        return next(s["id"] for s in app.invoke("list_servers") if s["name"] == name)


if __name__ == "__main__":
    unittest.main()
