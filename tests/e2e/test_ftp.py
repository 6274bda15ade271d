"""An FTP server browsed from the page: connect with a server of the inventory, list, and move files both ways.
The server is Debian's pyftpdlib on 127.0.0.1, started and stopped by this test."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from k5e2e import AppTestCase, create_logged_in_profile, stop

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


if __name__ == "__main__":
    unittest.main()
