"""What the app keeps on disk is the user's alone, paths with a NUL byte are refused, and whole-file reads
are bounded: checked through the bridge of the real app."""

import os
import stat
import unittest
from pathlib import Path

from k5e2e import AppTestCase, create_logged_in_profile

PASSWORD = "Passw0rdX"
NUL_REFUSED = "a path may not contain a NUL byte"


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class FileSafety(AppTestCase):
    def setUp(self):
        super().setUp()
        self.old_umask = os.umask(0o022)  # the app inherits it through the driver
        self.addCleanup(os.umask, self.old_umask)
        self.files = self.workspace.root / "files"
        self.files.mkdir()

    def test_data_folder_and_everything_in_it_are_private_under_umask_022(self):
        # A data folder an earlier run left open to others is narrowed at start.
        data = self.workspace.app_data_dir
        (data / "webview").mkdir(parents=True)
        (data / "leftover.db").write_text("")
        for p in (data, data / "webview"):
            os.chmod(p, 0o755)
        os.chmod(data / "leftover.db", 0o644)

        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        app.invoke("create_server", {"server": {"name": "s", "host": "127.0.0.1", "port": 22, "username": "u",
                                                "authType": "password", "protocol": "ssh", "password": "pw"}})
        app.js("localStorage.setItem('theme', 'dark')")
        profile_id = app.invoke("get_profiles")[0]["id"]
        app.invoke("logout")

        db = data / f"{profile_id}.db"
        self.assertTrue(db.exists())
        for name in (f"{profile_id}.db", "profiles.json", "leftover.db"):
            self.assertEqual(mode(data / name), 0o600, name)
        for side in ("-wal", "-shm"):
            if Path(str(db) + side).exists():
                self.assertEqual(mode(str(db) + side), 0o600, side)
        for name in ("", "webview", "webview/data", "webview/cache", "external_editor_temp"):
            self.assertEqual(mode(data / name), 0o700, name or "the data folder")
        # WebKit's own processes create the page's storage with the umask, but inside folders no one else
        # may enter; the next start narrows them too.
        self.assertTrue(all(p.startswith("webview/") for p in self.wide_entries(data)), self.wide_entries(data))
        app = self.restart_app()
        self.assertEqual(self.wide_entries(data), [])
        self.assertEqual(app.js("return localStorage.getItem('theme')"), "dark")

    @staticmethod
    def wide_entries(root):
        """Entries under `root` that group or others may use."""
        wide = []
        for parent, dirs, files in os.walk(root):
            for n in dirs + files:
                p = os.path.join(parent, n)
                if not os.path.islink(p) and mode(p) & 0o077:
                    wide.append(os.path.relpath(p, root))
        return wide

    def test_paths_with_a_nul_byte_are_refused_before_anything_happens(self):
        app = self.start_app()
        keep = self.files / "keep"
        keep.write_text("kept")
        k = str(keep)
        bad = k + "\x00.bak"
        cases = [
            ("get_local_directory", {"path": str(self.files) + "\x00x"}, "path"),
            ("read_local_file_bytes", {"path": bad}, "path"),
            ("write_local_file", {"path": bad, "content": [1, 2]}, "path"),
            ("create_local_folder", {"path": bad}, "path"),
            ("rename_local_file", {"oldPath": bad, "newPath": k + ".new"}, "oldPath"),
            ("rename_local_file", {"oldPath": k, "newPath": bad}, "newPath"),
            ("delete_local_file", {"path": bad}, "path"),
            ("delete_local_files", {"paths": [str(self.files / "missing"), bad]}, "paths"),
            ("encrypt_command", {"paths": [bad]}, "paths"),
            ("encrypt_command", {"paths": [k], "output": bad}, "output"),
            ("decrypt_command", {"container": bad, "recoveryKey": "x"}, "container"),
            ("decrypt_command", {"container": k, "output": bad, "recoveryKey": "x"}, "output"),
            ("import_full_backup", {"folderPath": str(self.files) + "\x00x"}, "folderPath"),
            # The remote side cuts at a NUL too: an SFTP server reads its names as C strings.
            ("sftp_list_directory", {"sessionId": "s", "path": "/tmp\x00x"}, "path"),
            ("sftp_download_file", {"sessionId": "s", "remotePath": "/r\x00x", "localPath": k, "transferId": "t"},
             "remotePath"),
            ("sftp_download_file", {"sessionId": "s", "remotePath": "/r", "localPath": bad, "transferId": "t"},
             "localPath"),
            ("sftp_upload_file", {"sessionId": "s", "localPath": bad, "remotePath": "/r", "transferId": "t"},
             "localPath"),
            ("sftp_upload_dir", {"sessionId": "s", "localDir": bad, "remoteDir": "/r"}, "localDir"),
            ("sftp_download_dir", {"sessionId": "s", "remoteDir": "/r", "localDir": bad}, "localDir"),
            ("sftp_create_folder", {"sessionId": "s", "path": "/r\x00x"}, "path"),
            ("sftp_delete", {"sessionId": "s", "path": "/r\x00x", "isDirectory": False}, "path"),
            ("sftp_rename", {"sessionId": "s", "oldPath": "/r", "newPath": "/r\x00x"}, "newPath"),
            ("read_remote_file", {"sessionId": "s", "path": "/r\x00x"}, "path"),
            ("write_remote_file", {"sessionId": "s", "path": "/r\x00x", "content": "x"}, "path"),
            ("open_in_external_editor", {"sessionId": "s", "remotePath": "/r\x00x", "workspaceId": "w"},
             "remotePath"),
            ("ftp_download_to_file", {"sessionId": "s", "remotePath": "/r", "localPath": bad, "transferId": "t"},
             "localPath"),
            ("ftp_upload_from_file", {"sessionId": "s", "localPath": bad, "remotePath": "/r", "transferId": "t"},
             "localPath"),
            ("ftp_download_dir", {"sessionId": "s", "remoteDir": "/r", "localDir": bad}, "localDir"),
            ("ftp_upload_dir", {"sessionId": "s", "localDir": bad, "remoteDir": "/r"}, "localDir"),
        ]
        for command, args, key in cases:
            with self.subTest(command=command, key=key):
                self.assertEqual(app.refused(command, args),
                                 f"invalid args `{key}` for command `{command}`: {NUL_REFUSED}")
        # Nothing was touched: the file is whole and nothing new appeared beside it.
        self.assertEqual(keep.read_text(), "kept")
        self.assertEqual(sorted(os.listdir(self.files)), ["keep"])

    def test_whole_file_reads_refuse_devices_fifos_and_huge_files(self):
        app = self.start_app()
        small = self.files / "small.bin"
        small.write_bytes(bytes([0, 1, 255]))
        fifo = self.files / "nobody-writes"
        os.mkfifo(fifo)
        sparse = self.files / "sparse-3g"
        with open(sparse, "wb") as f:
            f.truncate(3 << 30)
        self.assertEqual(app.invoke("read_local_file_bytes", {"path": str(small)}), [0, 1, 255])
        for path, reason in [("/dev/zero", "not a regular file"), (str(fifo), "not a regular file"),
                             (str(sparse), "larger than the 512 MiB limit"),
                             (str(self.files), "Is a directory (os error 21)")]:
            with self.subTest(path=path):
                self.assertEqual(app.refused("read_local_file_bytes", {"path": path}), f"Failed to read file: {reason}")
        # The app still answers at once afterwards: nothing was left reading.
        self.assertEqual(app.invoke("read_local_file_bytes", {"path": str(small)}), [0, 1, 255])


if __name__ == "__main__":
    unittest.main()
