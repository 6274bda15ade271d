"""Full backups through the settings dialog: the export goes where the user picks, private; a restore into the
same profile asks what to do with each server that is already saved."""

import os
import stat
import unittest
from pathlib import Path

from selenium.webdriver.common.keys import Keys

from k5e2e import AppTestCase, wait_until
from k5ui import Screen, start_logged_in


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class Backups(AppTestCase):
    def servers(self, app):
        return {s["name"]: s for s in app.invoke("list_servers")}

    def open_backup_page(self, ui):
        ui.click("Open settings")
        ui.click("Backup & Restore")
        ui.wait_text("Import Application Data")

    def test_export_asks_where_and_a_restore_asks_about_each_saved_server(self):
        app, ui, profile = start_logged_in(self, Screen)
        for name, host in (("alpha", "a.example"), ("beta", "b.example")):
            app.invoke("create_server", {"server": {
                "name": name, "host": host, "port": 22, "username": "ops", "authType": "password",
                "protocol": "ssh", "password": f"pw-{name}"}})
        ui.reload_and_log_in(profile["id"])
        self.open_backup_page(ui)
        chosen = self.workspace.root / "chosen"
        chosen.mkdir()
        folder = Path(app.invoke("export_full_backup", {"destination": str(chosen)}))

        # beta changes after the backup; restoring into the same profile asks about both servers.
        before = self.servers(app)
        app.invoke("update_server", {"id": before["beta"]["id"], "server": {
            "name": "beta", "host": "changed.example", "port": 22, "username": "ops", "authType": "password",
            "protocol": "ssh"}})
        self.workspace.answer_dialogs(open=str(folder))
        ui.click("Import from Folder")
        ui.wait_text('A server named "alpha" is already saved.')
        ui.wait_text("Apply to all (1 more)")
        ui.click("Keep both")
        ui.wait_text('A server named "beta" is already saved.')
        self.assertFalse(ui.shows("Apply to all"), "nothing is left to apply it to")
        ui.click("Replace")
        ui.wait_text("Application backup imported successfully!")
        after = self.servers(app)
        self.assertEqual(sorted(after), ["alpha", "alpha (1)", "beta"])
        self.assertEqual(after["beta"]["id"], before["beta"]["id"], "replaced in place")
        self.assertEqual(after["beta"]["host"], "b.example")
        self.assertEqual(app.invoke("get_server_credentials", {"serverId": after["beta"]["id"]}), {"password": "pw-beta"})

        # Skip, applied to all: nothing changes. Then closing the question cancels the whole import.
        ui.click("Import from Folder")
        ui.wait_text('A server named "alpha" is already saved.')
        ui.one("input[type=checkbox]").click()
        ui.click("Skip")
        wait_until(lambda: ui.button("Import from Folder").is_enabled(), what="the import to end")
        self.assertEqual(self.servers(app), after)
        ui.click("Import from Folder")
        ui.wait_text('A server named "alpha" is already saved.')
        ui.press(Keys.ESCAPE)
        ui.wait_gone("is already saved.")
        wait_until(lambda: ui.button("Import from Folder").is_enabled(), what="the import to end")
        self.assertEqual(self.servers(app), after)

        # The export asks where to write; a cancelled picker writes nothing anywhere.
        self.workspace.reset_hooks()
        ui.click("Export to Folder")
        wait_until(lambda: self.workspace.dialog_requests(), what="the folder picker")
        self.assertTrue(self.workspace.dialog_requests()[0]["options"]["directory"])
        wait_until(lambda: ui.button("Export to Folder").is_enabled(), what="the export to end")
        self.assertEqual(ui.all("[data-exported-to]"), [])

        elsewhere = self.workspace.root / "elsewhere"
        elsewhere.mkdir()
        self.workspace.answer_dialogs(open=str(elsewhere))
        ui.click("Export to Folder")
        exported = Path(ui.one("[data-exported-to]").text)
        self.assertEqual(exported.parent, elsewhere)
        self.assertEqual(mode(exported), 0o700)
        self.assertEqual(
            sorted(p.name for p in exported.iterdir()),
            ["layouts.json", "server_connections.json", "settings.json", "snippets.json", "sync_pairs.json",
             "worker_jobs.json"],
        )
        for f in exported.iterdir():
            self.assertEqual(mode(f), 0o600, f.name)
        self.assertIn("pw-alpha", (exported / "server_connections.json").read_text())


if __name__ == "__main__":
    unittest.main()
