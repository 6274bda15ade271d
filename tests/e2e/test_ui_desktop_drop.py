"""Files and folders dropped on the window from the desktop: the window takes the drop (a test hook stands in
for the desktop's drag), the page learns where it landed and queues the uploads; the bytes never cross."""

import json
import os
import unittest
from pathlib import Path

from selenium.webdriver.support.ui import Select

from k5e2e import needs_peer, wait_until
from k5ui import Screen, start_logged_in
from sshd import SshdTestCase, add_loopback_server, scratch_with_remote_dir, unavailable_reason


@needs_peer(unavailable_reason())
class DesktopDrop(SshdTestCase):
    def drop(self, app, x, y, paths):
        """A drop of `paths` at (x, y) of the view, as the desktop's file manager makes one."""
        uris = [Path(p).as_uri() for p in paths]
        aside = self.workspace.hooks / "desktop-drop.json.new"
        aside.write_text(json.dumps({"x": x, "y": y, "uris": uris}))
        aside.rename(self.workspace.hooks / "desktop-drop.json")

    def test_a_file_and_a_folder_dropped_on_the_upload_area(self):
        app, ui, profile = start_logged_in(self)
        scratch, remote = scratch_with_remote_dir(self)
        desk = Path(scratch) / "desk"
        (desk / "folder" / "inner").mkdir(parents=True)
        (desk / "note.txt").write_bytes(b"dropped from the desktop")
        (desk / "folder" / "inner" / "deep.bin").write_bytes(os.urandom(70_000))
        server = add_loopback_server(app, self.sshd)
        ui = Screen(app).reload_and_log_in(profile["id"])  # with the server in its list

        ui.click("Transfer-K5")
        Select(ui.one("select[aria-label='Upload server']")).select_by_visible_text(server["name"])
        ui.type_into("input[aria-label='Upload folder']", remote)
        zone = wait_until(lambda: next(iter(ui.all("[data-upload-area] [data-drop-kind]")), None),
                          what="the drop zone ready")
        box = app.js("const r = arguments[0].getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]",
                     zone)
        self.drop(app, box[0], box[1], [desk / "note.txt", desk / "folder"])

        wait_until(lambda: len(ui.all("[data-queue-entry][data-state='done']")) == 2, timeout=30,
                   what="both uploads done")
        self.assertEqual(Path(remote, "note.txt").read_bytes(), b"dropped from the desktop")
        self.assertEqual(Path(remote, "folder", "inner", "deep.bin").read_bytes(),
                         (desk / "folder" / "inner" / "deep.bin").read_bytes())
        ui.toast("Queued 2 uploads")

        # Nothing to take the drop where it lands: the page says where drops go, nothing is queued.
        self.drop(app, 5, 5, [desk / "note.txt"])
        ui.toast("Drop files onto a remote folder")
        self.assertEqual(len(ui.all("[data-queue-entry]")), 2)


if __name__ == "__main__":
    unittest.main()
