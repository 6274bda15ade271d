"""An FTP server browsed from the page: connect with a server of the inventory, list, and move files both ways;
big files streamed in the core byte-exact, and a transfer cancelled mid-way.
The server is Debian's pyftpdlib on 127.0.0.1, started and stopped by this test."""

import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from k5e2e import AppTestCase, create_logged_in_profile, stop, wait_until

PASSWORD = "Orchard-Lamp-42"
FTP_USER, FTP_PASSWORD = "k5user", "k5 secret"
SERVER_SCRIPT = """
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm="elradfmwMT")
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
"""


def start_ftp_server(test):
    """An FTP server on a folder of its own, both removed after `test`; answers the folder and the port."""
    tmp = tempfile.TemporaryDirectory(prefix="k5-ftp-")
    test.addCleanup(tmp.cleanup)
    root = Path(tmp.name)
    proc = subprocess.Popen([sys.executable, "-c", SERVER_SCRIPT, str(root), FTP_USER, FTP_PASSWORD],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    test.addCleanup(lambda: (stop(proc), proc.stdout.close()))
    return root, int(proc.stdout.readline())


def add_ftp_server(app, port, name):
    """Saves the FTP server at `port` in the unlocked profile; answers the server record."""
    return app.invoke("create_server", {"server": {
        "name": name, "host": "127.0.0.1", "port": port, "username": FTP_USER, "authType": "password",
        "protocol": "ftp", "password": FTP_PASSWORD}})


class FtpFromThePage(AppTestCase):
    def test_browse_and_move_files_both_ways(self):
        root, port = start_ftp_server(self)
        (root / "pub").mkdir()
        (root / "pub" / "readme.txt").write_bytes(b"line one\r\nline two\n\x00\xff")

        app = self.start_app()
        create_logged_in_profile(app, PASSWORD, name="ftp")
        server = add_ftp_server(app, port, "files")

        self.assertIsNone(app.invoke("ftp_connect", {"sessionId": "page-1", "serverId": server["id"]}))
        listing = app.invoke("ftp_list_directory", {"sessionId": "page-1", "path": "/pub"})
        self.assertEqual([(f["name"], f["path"], f["size"], f["is_directory"]) for f in listing],
                         [("readme.txt", "/pub/readme.txt", 21, False)])

        download = app.invoke("ftp_download_file", {"sessionId": "page-1", "remotePath": "readme.txt"})
        self.assertEqual(bytes(download), b"line one\r\nline two\n\x00\xff")
        payload = bytes(range(256)) * 40
        self.assertIsNone(app.invoke("ftp_upload_file", {"sessionId": "page-1", "remotePath": "/pub/up.bin",
                                                         "content": list(payload)}))
        self.assertEqual((root / "pub" / "up.bin").read_bytes(), payload)

        self.assertIsNone(app.invoke("ftp_disconnect", {"sessionId": "page-1"}))
        self.assertEqual(app.refused("ftp_list_directory", {"sessionId": "page-1", "path": "/"}),
                         "FTP error: Session not found")


def write_random(path, size, chunk=8 << 20):
    """`size` random bytes at `path`; answers their SHA-256."""
    digest = hashlib.sha256()
    with open(path, "wb") as f:
        for _ in range(0, size, chunk):
            block = os.urandom(min(chunk, size - f.tell()))
            digest.update(block)
            f.write(block)
    return digest.hexdigest()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(8 << 20):
            digest.update(block)
    return digest.hexdigest()


class FtpTransfersInTheCore(AppTestCase):
    def setUp(self):
        super().setUp()
        self.root, port = start_ftp_server(self)
        scratch = tempfile.TemporaryDirectory(prefix="k5-ftp-local-")
        self.addCleanup(scratch.cleanup)
        self.local = Path(scratch.name)
        self.app = self.start_app()
        create_logged_in_profile(self.app, PASSWORD, name="ftp")
        server = add_ftp_server(self.app, port, "files")
        self.app.invoke("ftp_connect", {"sessionId": "big", "serverId": server["id"]})
        self.app.js("window.__k5done = [];"
                    "window.__K5_BRIDGE__.listen('transfer-complete', (p) => window.__k5done.push(p));")

    def test_300_mib_both_ways_byte_exact(self):
        size = 300 << 20
        digest = write_random(self.root / "big.bin", size)
        target = self.local / "big.bin"
        self.assertIsNone(self.app.invoke("ftp_download_to_file", {
            "sessionId": "big", "remotePath": "/big.bin", "localPath": str(target), "transferId": "down"}))
        self.assertEqual(sha256_of(target), digest)
        self.assertFalse((self.local / "big.bin.k5part").exists())

        self.assertIsNone(self.app.invoke("ftp_upload_from_file", {
            "sessionId": "big", "localPath": str(target), "remotePath": "/copy.bin", "transferId": "up"}))
        self.assertEqual(sha256_of(self.root / "copy.bin"), digest)
        wait_until(lambda: len(self.app.js("return window.__k5done")) == 2, what="both completions")
        self.assertEqual(self.app.js("return window.__k5done"), [{"transfer_id": "down", "status": "completed"},
                                                                 {"transfer_id": "up", "status": "completed"}])

    def test_cancel_mid_way_leaves_no_partial_file(self):
        # Sparse files: read at memory speed, yet far longer than a cancel takes.
        with open(self.root / "big.img", "wb") as f:
            f.truncate(4 << 30)
        with open(self.local / "up.img", "wb") as f:
            f.truncate(2 << 30)
        target = self.local / "big.img"
        target.write_bytes(b"old")
        for command, args in [
                ("ftp_download_to_file", {"remotePath": "/big.img", "localPath": str(target)}),
                ("ftp_upload_from_file", {"localPath": str(self.local / "up.img"), "remotePath": "/up.img"})]:
            with self.subTest(command):
                transfer_id = "cancel-" + command
                # The cancel goes out at the first progress event, from the page, as the file manager sends it.
                outcome = self.app.js_async(
                    "const bridge = window.__K5_BRIDGE__; const id = arguments[1]; let cancel = null;"
                    "const stop = bridge.listen('transfer-progress', (p) => {"
                    "  if (p.transfer_id === id && cancel === null)"
                    "    cancel = bridge.invoke('cancel_transfer', { transferId: id }); });"
                    "bridge.invoke(arguments[0], arguments[2]).then("
                    "  () => done({ ok: true }),"
                    "  async (error) => { const answer = await cancel; stop(); done({ ok: false, error, answer }); });",
                    command, transfer_id, {"sessionId": "big", "transferId": transfer_id, **args})
                self.assertEqual(outcome, {"ok": False, "error": "Transfer cancelled", "answer": True})
                wait_until(lambda: {"transfer_id": transfer_id, "status": "cancelled"} in
                           self.app.js("return window.__k5done"), what="the cancelled event")
        self.assertEqual(target.read_bytes(), b"old")
        self.assertFalse((self.local / "big.img.k5part").exists())
        self.assertFalse((self.root / "up.img").exists())


if __name__ == "__main__":
    unittest.main()
