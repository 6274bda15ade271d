"""A remote file opened in a (stub) desktop editor through the bridge: its saves come back to the server, at
once with auto-sync, on request without it."""

import os
import stat
import time
import unittest

from k5e2e import create_logged_in_profile, wait_until
from sshd import SshdTestCase, connect_ssh, scratch_with_remote_dir

PASSWORD = "Passw0rdX"

# Records its arguments, then saves the file (its last argument) once, as a user would.
STUB_EDITOR = """#!/bin/sh
for a in "$@"; do printf '%s|' "$a"; done > "$0.args"
for file; do :; done
sleep 0.3
printf 'saved by the editor\\n' >> "$file"
"""


class ExternalEditorThroughTheBridge(SshdTestCase):
    def setUp(self):
        super().setUp()
        self.scratch, self.remote = scratch_with_remote_dir(self)
        self.stub = os.path.join(self.scratch, "stub editor")
        with open(self.stub, "w") as f:
            f.write(STUB_EDITOR)
        os.chmod(self.stub, 0o755)

    def remote_file(self, name, text):
        path = os.path.join(self.remote, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o666)
        return path

    def read(self, path):
        with open(path) as f:
            return f.read()

    def events(self, app, file_id):
        return [name for name, payload in app.js("return window.__k5files") if payload["file_id"] == file_id]

    def test_saves_come_back_to_the_server(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        session = connect_ssh(app, self.sshd)
        app.js("window.__k5files = [];"
               "for (const name of ['external-file-opened', 'external-file-changed', 'external-file-synced',"
               "                    'external-file-sync-error'])"
               "  window.__K5_BRIDGE__.listen(name, (p) => window.__k5files.push([name, p]));")
        prefs = {"enabled": True, "editorType": "custom", "customCommand": f"'{self.stub}' --wait {{file}}",
                 "autoSync": True, "cleanupOnClose": True}
        self.assertIsNone(app.invoke("save_editor_preferences", {"preferences": prefs}))
        self.assertEqual(app.invoke("get_editor_preferences"), prefs)
        self.assertIs(app.invoke("check_editor_installed", {"editorType": "custom"}), True)

        # Auto-sync: the editor's save reaches the server without a word from the user.
        remote = self.remote_file("app config.yml", "port: 80\n")
        file_id = app.invoke("open_in_external_editor",
                             {"sessionId": session, "remotePath": remote, "workspaceId": "workspace-1"})
        record = app.invoke("get_external_file", {"fileId": file_id})
        temp = record["localTempPath"]
        self.assertEqual(stat.S_IMODE(os.stat(temp).st_mode), 0o600)
        wait_until(lambda: self.events(app, file_id) == [
            "external-file-opened", "external-file-changed", "external-file-synced"], what="the auto-sync")
        self.assertEqual(self.read(remote), "port: 80\nsaved by the editor\n")
        self.assertEqual(self.read(self.stub + ".args"), f"--wait|{temp}|")
        self.assertEqual([f["id"] for f in app.invoke("list_external_files", {"workspaceId": "workspace-1"})],
                         [file_id])
        self.assertIsNone(app.invoke("close_external_file", {"fileId": file_id, "cleanup": True}))
        self.assertFalse(os.path.exists(temp))

        # Without auto-sync the save waits for the user's word.
        prefs["autoSync"] = False
        app.invoke("save_editor_preferences", {"preferences": prefs})
        remote = self.remote_file("notes.txt", "draft\n")
        file_id = app.invoke("open_in_external_editor",
                             {"sessionId": session, "remotePath": remote, "workspaceId": "workspace-1"})
        wait_until(lambda: self.events(app, file_id) == ["external-file-opened", "external-file-changed"],
                   what="the change")
        time.sleep(0.8)
        self.assertEqual(self.events(app, file_id), ["external-file-opened", "external-file-changed"])
        self.assertEqual(self.read(remote), "draft\n")
        self.assertEqual([f["id"] for f in app.invoke("get_unsaved_external_files")], [file_id])
        self.assertIsNone(app.invoke("sync_external_file", {"fileId": file_id}))
        self.assertEqual(self.read(remote), "draft\nsaved by the editor\n")
        self.assertEqual(self.events(app, file_id)[-1], "external-file-synced")
        self.assertIs(app.invoke("get_external_file", {"fileId": file_id})["isSynced"], True)
        self.assertIsNone(app.invoke("close_external_file", {"fileId": file_id, "cleanup": True}))

        self.assertEqual(app.refused("sync_external_file", {"fileId": file_id}), "File not found")
        self.assertEqual(app.refused("open_in_external_editor", {
            "sessionId": "no-such-session", "remotePath": remote, "workspaceId": "workspace-1"}),
            "Not found: SSH session not found: no-such-session")

    def test_a_hostile_remote_name_runs_nothing(self):
        pwned = os.path.join(self.scratch, "pwned")
        app = self.start_app(K5_PWNED=pwned)
        create_logged_in_profile(app, PASSWORD)
        session = connect_ssh(app, self.sshd)
        names = ['$(touch "$K5_PWNED").txt', "'; touch \"$K5_PWNED\"; '.txt", '`touch "$K5_PWNED"`.txt',
                 '"; touch "$K5_PWNED"; "\n.txt']
        forms = [f"env sh -c '\"$0\" --wait \"{{file}}\"' '{self.stub}'",
                 f"timeout 30 '{self.stub}' --wait {{file}}",
                 f"nice sh -c -- '\"$0\" --wait {{file}}' '{self.stub}'"]
        for form in forms:
            prefs = {"enabled": True, "editorType": "custom", "customCommand": form, "autoSync": False,
                     "cleanupOnClose": True}
            app.invoke("save_editor_preferences", {"preferences": prefs})
            for name in names:
                with self.subTest(form=form, name=name):
                    if os.path.exists(self.stub + ".args"):
                        os.remove(self.stub + ".args")
                    remote = self.remote_file(name, "x\n")
                    file_id = app.invoke("open_in_external_editor",
                                         {"sessionId": session, "remotePath": remote, "workspaceId": "w"})
                    temp = app.invoke("get_external_file", {"fileId": file_id})["localTempPath"]
                    self.assertRegex(os.path.basename(temp), r"^[A-Za-z0-9._-]+\.txt$")
                    args = self.stub + ".args"
                    wait_until(lambda: os.path.exists(args) and self.read(args) == f"--wait|{temp}|",
                               what="the editor's arguments")
                    app.invoke("close_external_file", {"fileId": file_id, "cleanup": True})
        # A template that would put the path inside shell text is refused, naming the safe form.
        prefs["customCommand"] = "sh -c 'cat \"{file}.bak\"'"
        app.invoke("save_editor_preferences", {"preferences": prefs})
        error = app.refused("open_in_external_editor",
                            {"sessionId": session, "remotePath": remote, "workspaceId": "w"})
        self.assertIn("sh -c 'editor \"$1\"' k5 {file}", error)
        self.assertFalse(os.path.exists(pwned))


if __name__ == "__main__":
    unittest.main()
