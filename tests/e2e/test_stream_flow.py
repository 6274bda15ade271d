"""Flow control end to end: twenty sessions print at once into a page that takes its time; every number
arrives in order and the process tree's memory stays bounded."""

import unittest

import stream_load
from k5e2e import AppTestCase
from sshd import Sshd, unavailable_reason

LAST = 800_000  # about 5.9 MB per session


class StreamFlow(AppTestCase):
    def test_a_slow_page_slows_the_sessions_not_the_memory(self):
        app = self.start_app()
        sshd = None
        if not unavailable_reason():
            sshd = Sshd()
            self.addCleanup(sshd.close)
        shells, sessions = stream_load.open_sessions(app, sshd)

        _, idle, peak, states = stream_load.run(app, shells, sessions, LAST, delay_ms=2)
        self.assertEqual(len(states), len(shells) + len(sessions))
        # Without flow control the host queues every byte the sessions print, 20-65 times over (several
        # gigabytes for this load); with it, about a MiB per session at most is in flight, and what is left is
        # the page's garbage of the streams it took.
        self.assertLess(peak - idle, 1024 * 1024, f"idle {idle} KiB, peak {peak} KiB: {stream_load.run.peak_by_process}")
        stream_load.close_sessions(app, shells, sessions)


if __name__ == "__main__":
    unittest.main()
