"""Remote files through the bridge: a saved server's session listed, a file moved both ways with its
progress events, renamed and deleted; a big download cancelled mid-way, an interrupted one resumed."""

import os
import unittest

from k5e2e import create_logged_in_profile, wait_until
from sshd import SshdTestCase, connect_ssh, scratch_with_remote_dir

PASSWORD = "Passw0rdX"


class SftpThroughTheBridge(SshdTestCase):
    def setUp(self):
        super().setUp()
        self.scratch, self.remote = scratch_with_remote_dir(self)

    def test_list_download_upload_rename_delete(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        session = connect_ssh(app, self.sshd)
        app.js("window.__k5progress = []; window.__k5done = [];"
               "window.__K5_BRIDGE__.listen('transfer-progress', (p) => window.__k5progress.push(p));"
               "window.__K5_BRIDGE__.listen('transfer-complete', (p) => window.__k5done.push(p));")

        data = os.urandom(2_000_000)
        with open(os.path.join(self.remote, "data.bin"), "wb") as f:
            f.write(data)
        os.mkdir(os.path.join(self.remote, "Sub"))
        os.chmod(os.path.join(self.remote, "Sub"), 0o777)
        listing = app.invoke("sftp_list_directory", {"sessionId": session, "path": self.remote})
        self.assertEqual([(e["name"], e["is_directory"], e["size"]) for e in listing],
                         [("Sub", True, listing[0]["size"]), ("data.bin", False, 2_000_000)])
        self.assertEqual(sorted(listing[1].keys()), ["is_directory", "modified", "name", "path", "permissions", "size"])

        local = os.path.join(self.scratch, "down.bin")
        self.assertIsNone(app.invoke("sftp_download_file", {
            "sessionId": session, "remotePath": listing[1]["path"], "localPath": local, "transferId": "dl-1"}))
        with open(local, "rb") as f:
            self.assertEqual(f.read(), data)
        wait_until(lambda: app.js("return window.__k5done") == [{"transfer_id": "dl-1", "status": "completed"}],
                   what="the completion")
        last = app.js("return window.__k5progress")[-1]
        self.assertEqual(last, {"bytes_transferred": 2_000_000, "progress": 100, "speed": last["speed"],
                                "total_bytes": 2_000_000, "transfer_id": "dl-1"})

        self.assertIsNone(app.invoke("sftp_upload_file", {
            "sessionId": session, "localPath": local, "remotePath": self.remote + "/up.bin", "transferId": "ul-1"}))
        wait_until(lambda: app.js("return window.__k5done")[-1] == {"transfer_id": "ul-1", "status": "completed"},
                   what="the upload")
        with open(os.path.join(self.remote, "up.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

        self.assertIsNone(app.invoke("sftp_rename", {
            "sessionId": session, "oldPath": self.remote + "/up.bin", "newPath": self.remote + "/Sub/moved.bin"}))
        self.assertTrue(os.path.exists(os.path.join(self.remote, "Sub", "moved.bin")))
        self.assertIsNone(app.invoke("sftp_delete", {
            "sessionId": session, "path": self.remote + "/Sub/moved.bin", "isDirectory": False}))
        self.assertIsNone(app.invoke("sftp_delete", {
            "sessionId": session, "path": self.remote + "/Sub", "isDirectory": True}))
        self.assertEqual(sorted(os.listdir(self.remote)), ["data.bin"])
        self.assertEqual(app.refused("sftp_list_directory", {"sessionId": session, "path": self.remote + "/none"}),
                         "SSH error: Failed to read directory: No such file: No such file")

    def test_cancel_mid_way_and_resume(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        session = connect_ssh(app, self.sshd)
        big = os.path.join(self.remote, "big.img")
        with open(big, "wb") as f:
            f.truncate(4 << 30)  # sparse: read at memory speed, far longer than the cancel takes
        local = os.path.join(self.scratch, "big.img")
        with open(local, "wb") as f:
            f.write(b"old")
        # The cancel goes out at the first progress event, from the page, as the file manager sends it.
        outcome = app.js_async(
            "const bridge = window.__K5_BRIDGE__; const done_events = []; let cancel = null;"
            "bridge.listen('transfer-complete', (p) => done_events.push(p));"
            "bridge.listen('transfer-progress', (p) => {"
            "  if (p.transfer_id === 'big' && cancel === null)"
            "    cancel = bridge.invoke('cancel_transfer', { transferId: 'big' }); });"
            "bridge.invoke('sftp_download_file', arguments[0]).then("
            "  () => done({ ok: true }),"
            "  async (error) => { const answer = await cancel;"
            "    setTimeout(() => done({ ok: false, error, answer, done_events }), 200); });",
            {"sessionId": session, "remotePath": big, "localPath": local, "transferId": "big"})
        self.assertEqual(outcome["ok"], False)
        self.assertEqual(outcome["error"], "Transfer cancelled")
        self.assertEqual(outcome["answer"], True)
        self.assertEqual(outcome["done_events"], [{"transfer_id": "big", "status": "cancelled"}])
        with open(local, "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertFalse(os.path.exists(local + ".k5part"))
        self.assertEqual(app.invoke("cancel_transfer", {"transferId": "big"}), False)

        # What an interrupted run left is continued, byte-exact.
        data = os.urandom(3_000_000)
        with open(os.path.join(self.remote, "data.bin"), "wb") as f:
            f.write(data)
        target = os.path.join(self.scratch, "data.bin")
        with open(target + ".k5part", "wb") as f:
            f.write(data[:1_000_000])
        app.js("window.__k5progress = [];"
               "window.__K5_BRIDGE__.listen('transfer-progress', (p) => window.__k5progress.push(p));")
        self.assertIsNone(app.invoke("sftp_download_file", {
            "sessionId": session, "remotePath": self.remote + "/data.bin", "localPath": target,
            "transferId": "resumed", "resume": True}))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertFalse(os.path.exists(target + ".k5part"))
        wait_until(lambda: app.js("return window.__k5progress"), what="the progress")
        # Counted from the part's bytes: on a busy machine the first event may be the resume point itself.
        self.assertGreaterEqual(app.js("return window.__k5progress")[0]["bytes_transferred"], 1_000_000)


if __name__ == "__main__":
    unittest.main()
