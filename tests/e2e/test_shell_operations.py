"""The shell operations the page is granted, the text-file write scope, and everything refused."""

import os
import stat
import unittest

from k5e2e import SharedAppTestCase


class ShellOperations(SharedAppTestCase):
    def test_operations_outside_the_granted_set_are_refused(self):
        for name in ["shell:window.set_title", "shell:window.create", "shell:fs.read_text_file", "shell:fs.remove",
                     "shell:updater.check", "shell:os.platform", "shell:opener.reveal_item_in_dir", "shell:"]:
            with self.subTest(name=name):
                self.assertEqual(self.app.refused(name, {"path": "/etc/passwd"}), f"{name} not allowed")

    def test_text_files_are_written_only_where_a_dialog_pointed(self):
        key = self.workspace.root / "id_rsa"
        self.assertEqual(self.app.refused("shell:fs.write_text_file", {"path": str(key), "contents": "secret"}),
                         f"forbidden path: {key}")
        self.assertFalse(key.exists())

        self.workspace.answer_dialogs(save=str(key))
        options = {"defaultPath": "id_rsa", "filters": [{"name": "SSH Key", "extensions": [""]}], "title": "Save key"}
        self.assertEqual(self.app.invoke("shell:dialog.save", options), str(key))
        self.assertEqual(self.workspace.dialog_requests(), [{"kind": "save", "options": {
            "multiple": False, "directory": False, "title": "Save key", "defaultPath": "id_rsa",
            "filters": [{"name": "SSH Key", "extensions": [""]}]}}])

        self.assertIsNone(self.app.invoke("shell:fs.write_text_file", {"path": str(key), "contents": "first\nkey"}))
        self.assertIsNone(self.app.invoke("shell:fs.write_text_file", {"path": str(key), "contents": "second"}))
        self.assertEqual(key.read_text(), "second")
        self.assertEqual(stat.S_IMODE(key.stat().st_mode), 0o600)
        self.assertEqual(sorted(os.listdir(self.workspace.root)).count("id_rsa"), 1, "no temp file left behind")

        # A picked existing file readable by others is narrowed to its owner; a sibling is still out of reach.
        notes = self.workspace.root / "notes.txt"
        notes.write_text("old")
        notes.chmod(0o644)
        self.workspace.answer_dialogs(open=[str(notes)])
        self.assertEqual(self.app.invoke("shell:dialog.open", {"multiple": True}), [str(notes)])
        self.app.invoke("shell:fs.write_text_file", {"path": str(notes), "contents": "new"})
        self.assertEqual((notes.read_text(), stat.S_IMODE(notes.stat().st_mode)), ("new", 0o600))
        sibling = self.workspace.root / "notes.txt.bak"
        self.assertEqual(self.app.refused("shell:fs.write_text_file", {"path": str(sibling), "contents": "x"}),
                         f"forbidden path: {sibling}")

    def test_dialog_answers_and_argument_errors(self):
        self.workspace.answer_dialogs(confirm=True)
        self.assertIsNone(self.app.invoke("shell:dialog.open", {"directory": True}), "a cancelled picker")
        self.assertIs(self.app.invoke("shell:dialog.confirm", {"message": "Close anyway?", "kind": "warning"}), True)
        self.assertIs(self.app.js("return window.confirm('Delete it?')"), True, "the page's own confirm is native")
        self.workspace.answer_dialogs(confirm=False)
        self.assertIs(self.app.invoke("shell:dialog.confirm", {"message": "Close anyway?"}), False)
        self.assertEqual([r["kind"] for r in self.workspace.dialog_requests()], ["open", "confirm", "confirm", "confirm"])

        self.assertEqual(self.app.refused("shell:dialog.confirm", {}),
                         "invalid args `message` for command `shell:dialog.confirm`: "
                         "command shell:dialog.confirm missing required key message")
        self.assertEqual(self.app.refused("shell:fs.write_text_file", {"path": 5, "contents": ""}),
                         "invalid args `path` for command `shell:fs.write_text_file`: "
                         "invalid type: integer `5`, expected a string")

    def test_urls_leave_for_the_desktop_only_within_their_scope(self):
        allowed = ["https://example.com/docs?q=1", "http://example.com", "mailto:ops@example.com", "tel:+15550100",
                   "HTTPS://EXAMPLE.COM/"]
        for url in allowed:
            self.assertIsNone(self.app.invoke("shell:opener.open_url", {"url": url}))
        for url in ["file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)", "https:no-slashes", ""]:
            with self.subTest(url=url):
                self.assertEqual(self.app.refused("shell:opener.open_url", {"url": url}),
                                 "Failed to open URL: only http, https, mailto and tel links can be opened")
        self.assertEqual(self.workspace.opened_urls(), allowed)

    def test_window_and_clipboard(self):
        self.assertIs(self.app.invoke("shell:window.is_maximized"), False)
        self.assertIsNone(self.app.invoke("shell:window.start_dragging"), "no press: nothing to drag")
        text = "h\u00e9llo \u2713 K5"
        self.assertIsNone(self.app.invoke("shell:clipboard.write_text", {"text": text}))
        self.assertEqual(self.app.invoke("shell:clipboard.read_text"), text)
        # The primary selection is a clipboard of its own.
        self.assertIsNone(self.app.invoke("shell:clipboard.write_primary", {"text": "selected"}))
        self.assertEqual(self.app.invoke("shell:clipboard.read_primary"), "selected")
        self.assertEqual(self.app.invoke("shell:clipboard.read_text"), text)


if __name__ == "__main__":
    unittest.main()
