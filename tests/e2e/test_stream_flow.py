"""Flow control end to end: twenty sessions print at once into a page that takes its time; every number
arrives in order and the process tree's memory stays bounded."""

import unittest

import stream_load
from k5e2e import AppTestCase, create_logged_in_profile
from sshd import Sshd, add_loopback_server, unavailable_reason

PASSWORD = "Passw0rdX"
LAST = 800_000  # about 5.9 MB per session


class StreamFlow(AppTestCase):
    def test_a_slow_page_slows_the_sessions_not_the_memory(self):
        app = self.start_app()
        shells = [app.invoke("local_shell_start", {"cols": 100, "rows": 30}) for _ in range(10)]
        sessions = []
        if not unavailable_reason():
            sshd = Sshd()
            self.addCleanup(sshd.close)
            create_logged_in_profile(app, PASSWORD)
            server = add_loopback_server(app, sshd)
            sessions = [app.invoke("ssh_connect", {"serverId": server["id"]}) for _ in range(10)]

        _, idle, peak, states = stream_load.run(app, shells, sessions, LAST, delay_ms=2)
        self.assertEqual(len(states), len(shells) + len(sessions))
        # Without flow control the host queues every byte the sessions print, 20-65 times over (several
        # gigabytes for this load); with it, a few hundred KiB per session are in flight, and what is left is
        # the page's garbage of the streams it took.
        self.assertLess(peak - idle, 1024 * 1024, f"idle {idle} KiB, peak {peak} KiB: {stream_load.run.peak_by_process}")
        for s in shells:
            app.invoke("local_shell_stop", {"sessionId": s})
        for s in sessions:
            app.invoke("ssh_disconnect", {"sessionId": s})


if __name__ == "__main__":
    unittest.main()
