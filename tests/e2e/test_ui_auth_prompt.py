"""A server that asks for a one-time code after the password: the saved password answers its first question,
the window asks for the code (computed here with oathtool from pam_oath's secret) and the terminal opens;
Cancel ends the attempt with a text that says so."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from k5e2e import missing_program, needs_peer
from k5ui import start_logged_in
from sshd import PASSWORD, USER, Sshd, SshdTestCase
from test_ui_connect import Connect

SECRET = "3132333435363738393031323334353637383930"


def current_code():
    return subprocess.run(["/usr/bin/oathtool", "--totp", SECRET], capture_output=True, text=True,
                          check=True).stdout.strip()


@needs_peer(missing_program("/usr/bin/oathtool", "oathtool"))
class AuthPrompt(SshdTestCase):
    def pam_sshd(self):
        """An sshd whose logins ask the system password, then a one-time code."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        users = Path(folder.name, "users.oath")
        users.write_text(f"HOTP/T30/6 {USER} - {SECRET}\n")
        service = f"k5-kbd-e2e-{os.getpid()}"
        pam = Path("/etc/pam.d", service)
        pam.write_text(f"auth required pam_unix.so\nauth required pam_oath.so usersfile={users} window=20\n"
                       "account required pam_permit.so\nsession required pam_permit.so\n")
        self.addCleanup(pam.unlink)
        sshd = Sshd(extra_config=["AuthenticationMethods keyboard-interactive"], pam_service=service)
        self.addCleanup(sshd.close)
        sshd.trust_in(self.workspace)
        return sshd

    def test_the_code_is_asked_in_the_window_and_the_terminal_opens(self):
        sshd = self.pam_sshd()
        _, ui, _ = start_logged_in(self, Connect)
        ui.add_server("coded", sshd.port)

        ui.tree_row("coded").click()
        ui.wait_text("coded asks:")
        ui.wait_text("One-time password (OATH) for")
        self.assertEqual(ui.one("#auth-prompt-0").get_attribute("type"), "password")
        ui.click("Cancel")
        ui.wait_text("Could not connect to coded")
        ui.wait_text("the login was cancelled")

        ui.click("Retry")
        ui.wait_text("coded asks:")
        ui.type_into("#auth-prompt-0", current_code())
        ui.click("Continue")
        ui.wait_gone("coded asks:")
        ui.wait_text("Choose what you'd like to open")
        ui.click("Terminal")
        ui.type_in_terminal("echo coded-$((40+2))\n")
        ui.wait_terminal("coded-42")

    def test_with_no_password_saved_the_password_and_the_code_are_asked_in_the_servers_order(self):
        sshd = self.pam_sshd()
        app, ui, profile = start_logged_in(self, Connect)
        app.invoke("create_server", {"server": {
            "name": "coded", "host": "127.0.0.1", "port": sshd.port, "username": USER, "authType": "password",
            "protocol": "ssh"}})
        ui.reload_and_log_in(profile["id"])

        ui.tree_row("coded").click()
        # PAM's own question first, as the server words it; a password may be remembered, a code not.
        ui.wait_text("coded asks:", timeout=30)
        self.assertEqual(ui.text_of(ui.one("label[for='auth-prompt-0']")), "Password:")
        self.assertFalse(ui.one("#auth-prompt-remember").is_selected())
        ui.type_into("#auth-prompt-0", PASSWORD)
        ui.click("Continue")
        ui.wait_text("One-time password (OATH) for", timeout=30)
        self.assertFalse(ui.all("#auth-prompt-remember"))
        ui.type_into("#auth-prompt-0", current_code())
        ui.click("Continue")
        ui.wait_text("Choose what you'd like to open", timeout=30)


if __name__ == "__main__":
    unittest.main()
