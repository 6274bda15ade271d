"""An SSH terminal through the bridge: a saved server opened as a session, typed into, and read back from
its output events."""

import unittest

from k5e2e import AppTestCase, wait_until
from sshd import PASSWORD as SSH_PASSWORD, USER as SSH_USER, Sshd, unavailable_reason

PASSWORD = "Passw0rdX"


@unittest.skipIf(unavailable_reason(), unavailable_reason())
class SshTerminal(AppTestCase):
    def setUp(self):
        super().setUp()
        self.sshd = Sshd()
        self.addCleanup(self.sshd.close)

    def test_saved_server_opens_as_an_interactive_session(self):
        app = self.start_app()
        app.invoke("create_profile", {"displayName": "Ops", "password": PASSWORD, "migrateLegacy": False})
        self.assertIs(app.invoke("authenticate", {"password": PASSWORD}), True)
        server = app.invoke("create_server", {"server": {
            "name": "loopback", "host": "127.0.0.1", "port": self.sshd.port, "username": SSH_USER,
            "authType": "password", "protocol": "ssh", "password": SSH_PASSWORD}})

        session = app.invoke("ssh_connect", {"serverId": server["id"]})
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
