"""Flow control end to end: twenty sessions print at once into a page that takes its time; every number
arrives in order and the process tree's memory stays bounded."""

import unittest

import stream_load
from k5e2e import AppTestCase
from sshd import PASSWORD as SSH_PASSWORD, USER as SSH_USER, Sshd, unavailable_reason

PASSWORD = "Passw0rdX"
LAST = 400_000  # about 2.7 MB per session


class StreamFlow(AppTestCase):
    def test_a_slow_page_slows_the_sessions_not_the_memory(self):
        app = self.start_app()
        shells = [app.invoke("local_shell_start", {"cols": 100, "rows": 30}) for _ in range(10)]
        sessions = []
        if not unavailable_reason():
            sshd = Sshd()
            self.addCleanup(sshd.close)
            app.invoke("create_profile", {"displayName": "Ops", "password": PASSWORD, "migrateLegacy": False})
            app.invoke("authenticate", {"password": PASSWORD})
            server = app.invoke("create_server", {"server": {
                "name": "loopback", "host": "127.0.0.1", "port": sshd.port, "username": SSH_USER,
                "authType": "password", "protocol": "ssh", "password": SSH_PASSWORD}})
            sessions = [app.invoke("ssh_connect", {"serverId": server["id"]}) for _ in range(10)]

        _, idle, peak, states = stream_load.run(app, shells, sessions, LAST, delay_ms=2)
        self.assertEqual(len(states), len(shells) + len(sessions))
        # Without flow control the hosts hold every byte the sessions print, several times over
        # (gigabytes for this load); with it, a few hundred KiB per session are in flight.
        self.assertLess(peak - idle, 300 * 1024, f"idle {idle} KiB, peak {peak} KiB")
        for s in shells:
            app.invoke("local_shell_stop", {"sessionId": s})
        for s in sessions:
            app.invoke("ssh_disconnect", {"sessionId": s})


if __name__ == "__main__":
    unittest.main()
