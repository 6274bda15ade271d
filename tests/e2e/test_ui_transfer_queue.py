"""Transfer-K5's queue in the window against a real sshd: a download queued, paused from its row, the app
restarted, resumed from the row and finished byte-exact; the history cleared."""

import hashlib
import os
import unittest

from selenium.webdriver.common.by import By

from k5e2e import needs_peer, wait_until
from k5ui import Screen, start_logged_in
from sshd import SshdTestCase, add_loopback_server, scratch_with_remote_dir, unavailable_reason

SIZE = 24_000_000


@needs_peer(unavailable_reason())
class TransferQueue(SshdTestCase):
    def row(self, ui, state=None):
        css = "[data-queue-entry]" + (f"[data-state='{state}']" if state else "")
        return wait_until(lambda: next(iter(ui.all(css)), None), timeout=30, what=f"a queue row {state or ''}")

    def row_button(self, ui, label):
        self.row(ui).find_element(By.CSS_SELECTOR, f"button[aria-label='{label}']").click()

    def test_pause_restart_resume_and_clear(self):
        app, ui, profile = start_logged_in(self)
        scratch, remote = scratch_with_remote_dir(self)
        data = os.urandom(SIZE)
        with open(os.path.join(remote, "big.bin"), "wb") as f:
            f.write(data)
        target = os.path.join(scratch, "big.bin")
        server = add_loopback_server(app, self.sshd)
        # Slow enough to catch it running.
        app.invoke("transfer_queue_save_settings",
                   {"settings": {"maxRunning": 3, "speedLimits": {server["id"]: 2_000_000}}})
        app.invoke("transfer_queue_add", {
            "source": {"kind": "sftp", "serverId": server["id"], "path": os.path.join(remote, "big.bin")},
            "destination": {"kind": "local", "path": target}})

        ui.click("Transfer-K5")
        self.row(ui, "running")
        wait_until(lambda: "left" in ui.text_of(self.row(ui)), what="the time left shown")
        self.row_button(ui, "Pause")
        self.row(ui, "paused")
        self.assertTrue(os.path.exists(target + ".k5part"))

        app = self.restart_app()
        ui = Screen(app).log_in(profile["id"])
        ui.click("Transfer-K5")
        self.row(ui, "paused")
        app.invoke("transfer_queue_save_settings", {"settings": {"maxRunning": 3, "speedLimits": {}}})
        self.row_button(ui, "Resume")
        self.row(ui, "done")
        with open(target, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(data).digest())
        self.assertFalse(os.path.exists(target + ".k5part"))

        ui.click("Clear history")
        wait_until(lambda: not ui.all("[data-queue-entry]"), what="the history cleared")
        ui.wait_text("No transfers yet.")


if __name__ == "__main__":
    unittest.main()
