"""Core commands through the bridge of the real app: profiles, generators, local files and shells, the vault
and the archives."""

import hashlib
import os
import unittest

from k5e2e import AppTestCase, SharedAppTestCase, create_logged_in_profile, wait_until

PASSWORD = "Passw0rdX"


class ProfileFlow(AppTestCase):
    def test_create_authenticate_logout_delete(self):
        app = self.start_app()
        self.assertIs(app.invoke("check_setup_needed"), True)
        profile = app.invoke("create_profile", {"displayName": "Work", "password": PASSWORD, "migrateLegacy": False})
        self.assertEqual(sorted(profile), ["dbPath", "displayName", "id", "lastUsedAt"])
        self.assertEqual(profile["displayName"], "Work")
        self.assertIs(app.invoke("check_setup_needed"), False)

        # Locked until the master password is given.
        self.assertEqual(app.refused("list_vault_projects"), "Authentication error: Profile is locked")
        self.assertIs(app.invoke("authenticate", {"password": "wrong-Passw0rd"}), False)
        self.assertIs(app.invoke("authenticate", {"password": PASSWORD}), True)
        self.assertEqual(app.invoke("list_vault_projects"), [])

        self.assertIsNone(app.invoke("logout"))
        self.assertEqual(app.refused("list_vault_projects"), "Authentication error: No active profile")

        # The registry survives a restart; the profile loads locked again.
        app = self.restart_app()
        self.assertEqual([p["id"] for p in app.invoke("get_profiles")], [profile["id"]])
        app.invoke("load_profile", {"id": profile["id"]})
        self.assertEqual(app.refused("list_vault_projects"), "Authentication error: Profile is locked")

        self.assertIsNone(app.invoke("delete_profile", {"id": profile["id"]}))
        self.assertEqual(app.invoke("get_profiles"), [])
        self.assertFalse((self.workspace.app_data_dir / f"{profile['id']}.db").exists())


class VaultAndArchives(AppTestCase):
    def test_vault_project_and_note_then_cascade(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD, name="V")

        project = app.invoke("create_vault_project", {"input": {"name": "Servers"}})
        note = app.invoke("create_vault_note", {"input": {"projectId": project["id"], "title": "Root",
                                                          "content": "s3cret", "pinned": True}})
        self.assertEqual(note["content"], "s3cret")
        self.assertEqual([n["id"] for n in app.invoke("list_vault_notes", {"projectId": project["id"]})], [note["id"]])
        self.assertIs(app.invoke("verify_master_password", {"password": PASSWORD}), True)

        self.assertIsNone(app.invoke("delete_vault_project", {"id": project["id"]}))
        self.assertEqual(app.invoke("list_vault_notes", {"projectId": project["id"]}), [])
        self.assertEqual(app.refused("get_vault_note", {"id": note["id"]}),
                         "no rows returned by a query that expected to return at least one row")

    def test_seal_and_open_a_folder(self):
        app = self.start_app()
        src = self.workspace.root / "docs"
        (src / "sub").mkdir(parents=True)
        payload = os.urandom(300_000)
        (src / "sub" / "blob.bin").write_bytes(payload)
        (src / "readme.txt").write_text("hello\n")
        container = self.workspace.root / "docs.enc.k5"

        key = app.invoke("encrypt_command", {"paths": [str(src)], "output": str(container)})
        self.assertTrue(container.exists())
        self.assertIsInstance(key, str)

        out = self.workspace.root / "restored"
        self.assertIsNone(app.invoke("decrypt_command", {"container": str(container), "output": str(out),
                                                          "recoveryKey": key}))
        restored = [p for p in out.rglob("blob.bin")]
        self.assertEqual(len(restored), 1)
        self.assertEqual(hashlib.sha256(restored[0].read_bytes()).digest(), hashlib.sha256(payload).digest())

        wrong = key[:-1] + ("A" if key[-1] != "A" else "B")
        self.assertNotEqual(app.refused("decrypt_command", {"container": str(container),
                                                            "output": str(self.workspace.root / "x"),
                                                            "recoveryKey": wrong}), "")


class ToolsAndLocal(SharedAppTestCase):
    def test_generators_answer_inline_commands(self):
        pw = self.app.invoke("password_generate", {"options": {
            "length": 24, "uppercase": True, "lowercase": True, "numbers": True, "symbols": False,
            "easyToRead": False, "easyToSay": False, "allCharacters": False, "excludeChars": "",
            "minUppercase": 1, "minLowercase": 1, "minNumbers": 1, "minSymbols": 0}})
        self.assertEqual(len(pw["password"]), 24)
        self.assertTrue(pw["password"].isalnum())
        self.assertEqual(self.app.refused("password_generate", {"options": {
            "length": 3, "uppercase": True, "lowercase": True, "numbers": True, "symbols": False,
            "easyToRead": False, "easyToSay": False, "allCharacters": False, "excludeChars": "",
            "minUppercase": 0, "minLowercase": 0, "minNumbers": 0, "minSymbols": 0}}),
            "Password length must be at least 4 characters")

        key = self.app.invoke("ssh_keygen_generate", {"options": {"keyType": "ed25519", "keySize": None,
                                                                   "passphrase": None, "comment": "e2e"}})
        self.assertTrue(key["publicKey"].startswith("ssh-ed25519 "))
        self.assertTrue(key["fingerprint"].startswith("SHA256:"))

        self.assertEqual(self.app.refused("open_url", {"url": "file:///etc/passwd"}),
                         "Failed to open URL: only http, https, mailto and tel links can be opened")

    def test_local_files_round_trip_bytes(self):
        folder = self.workspace.root / "files"
        folder.mkdir(exist_ok=True)
        target = folder / "data.bin"
        data = list(range(256))
        self.assertIsNone(self.app.invoke("write_local_file", {"path": str(target), "content": data}))
        self.assertEqual(self.app.invoke("read_local_file_bytes", {"path": str(target)}), data)
        listing = self.app.invoke("get_local_directory", {"path": str(folder)})
        self.assertEqual([(e["name"], e["size"]) for e in listing], [("data.bin", 256)])

    def test_local_shell_streams_output_events(self):
        shell_id = self.app.invoke("local_shell_start", {"cols": 100, "rows": 30})
        self.app.js("""
            window.shellText = "";
            window.__K5_BRIDGE__.listen(arguments[0], (chunk) => {
                window.shellText += typeof chunk === "string" ? chunk : String.fromCharCode(...chunk);
            });
        """.replace("arguments[0]", repr(f"local-shell-output-{shell_id}")))
        self.app.invoke("local_shell_input", {"sessionId": shell_id, "data": "echo k5-$((40+2))\n"})
        wait_until(lambda: "k5-42" in self.app.js("return window.shellText"), what="shell output")
        self.assertIsNone(self.app.invoke("local_shell_stop", {"sessionId": shell_id}))


if __name__ == "__main__":
    unittest.main()
