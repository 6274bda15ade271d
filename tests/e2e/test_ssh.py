"""An SSH terminal through the bridge: a saved server opened as a session, typed into, and read back from
its output events."""

import unittest

from k5e2e import create_logged_in_profile, wait_until
from sshd import SshdTestCase, connect_ssh

PASSWORD = "Passw0rdX"


class SshTerminal(SshdTestCase):
    def test_saved_server_opens_as_an_interactive_session(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)

        session = connect_ssh(app, self.sshd)
        app.js("window.__k5out = []; window.__k5status = [];"
               "window.__K5_BRIDGE__.listen('ssh-output-' + arguments[0], (b) => window.__k5out.push(...b));"
               "window.__K5_BRIDGE__.listen('ssh-status-' + arguments[0], (s) => window.__k5status.push(s));",
               session)
        self.assertIsNone(app.invoke("ssh_send_input", {"sessionId": session, "data": list(b"echo e2e-$((40+2))\n")}))
        wait_until(lambda: "e2e-42" in bytes(app.js("return window.__k5out")).decode(errors="replace"),
                   what="the shell's answer")

        self.assertIsNone(app.invoke("ssh_send_input", {"sessionId": session, "data": list(b"exit\n")}))
        wait_until(lambda: app.js("return window.__k5status") == ["disconnected"], what="the status event")
        self.assertIsNone(app.invoke("ssh_disconnect", {"sessionId": session}))
        self.assertEqual(app.refused("ssh_disconnect", {"sessionId": session}), f"Not found: Session not found: {session}")


if __name__ == "__main__":
    unittest.main()
