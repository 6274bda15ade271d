"""Sessions brought over from another tool in the window: a CSV picked in the native dialog, previewed with the
folders it goes to and what it leaves out, imported into its folders (those that came with no login given one at
once), and shown as saved on a second import."""

import shutil
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.common.by import By

from k5e2e import wait_until
from k5ui import LoggedInTestCase
from test_ui_connect import Connect

CSV = """name,host,port,user,folder,password
web,10.20.0.5,2222,deploy,Lab/Web,
db,db.lab.example,,postgres,Lab,s3cret-pw
broken,10.20.0.9,70000,x,,
"""


class ToolImport(LoggedInTestCase):
    screen = Connect

    def setUp(self):
        super().setUp()
        self.tmp = Path(tempfile.mkdtemp(prefix="k5toolimport-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def preview_rows(self):
        rows = wait_until(lambda: self.ui.all("table[aria-label='Sessions to import'] tbody tr"), what="the sessions")
        return {r.get_attribute("data-host"): [self.ui.text_of(td) for td in r.find_elements(By.TAG_NAME, "td")]
                for r in rows}

    def test_a_csv_is_previewed_imported_into_its_folders_and_not_saved_twice(self):
        ui, app = self.ui, self.app
        csv = self.tmp / "hosts.csv"
        csv.write_text(CSV)
        self.workspace.answer_dialogs(open=str(csv))
        ui.click("Import from Another Tool")
        ui.wait_text("Import From CSV")
        rows = self.preview_rows()
        self.assertEqual(list(rows), ["web", "db"])
        self.assertEqual(rows["web"][1:], ["10.20.0.5", "2222", "deploy", "CSV/Lab/Web", "password"])
        self.assertEqual(rows["db"][1:], ["db.lab.example", "22", "postgres", "CSV/Lab", "password (imported)"])
        ui.wait_text("Row 4 has port 70000, which is not a port; it is left out")
        ui.click("Import (2)")
        ui.toast("Imported 2 servers")
        ui.wait_gone("Import From CSV")
        # The one that came with no login is offered one at once; the other brought its password.
        ui.wait_text("Login Method for the Imported Servers")
        offered = ui.text_of(ui.one("ul[aria-label='Servers']"))
        self.assertIn("web", offered)
        self.assertNotIn("db", offered)
        ui.click("Apply to 1 Server")  # the SSH agent, chosen first
        ui.wait_gone("Login Method for the Imported Servers")
        ui.tree_row("CSV").click()
        ui.tree_row("Lab").click()
        ui.tree_row("db")

        folders = {f["name"]: f for f in app.invoke("list_folders")}
        servers = {s["name"]: s for s in app.invoke("list_servers")}
        self.assertEqual(folders["Lab"]["parentId"], folders["CSV"]["id"])
        self.assertEqual(folders["Web"]["parentId"], folders["Lab"]["id"])
        self.assertEqual((servers["web"]["folderId"], servers["web"]["port"]), (folders["Web"]["id"], 2222))
        self.assertEqual((servers["web"]["authType"], servers["db"]["authType"]), ("agent", "password"))
        self.assertEqual(app.invoke("get_server_credentials", {"serverId": servers["db"]["id"]}),
                         {"password": "s3cret-pw"})

        # The same file again: both are shown as saved, and nothing is left to import.
        ui.click("Import from Another Tool")
        rows = self.preview_rows()
        self.assertIn("already saved as “web” (same host, port and user)", rows["web"][0])
        self.assertFalse(ui.button("Import").is_enabled())

        # A folder of PuTTY sessions chosen instead: the one already saved from the CSV is not imported again.
        sessions = self.tmp / "sessions"
        sessions.mkdir()
        (sessions / "db%20again").write_text("HostName=postgres@db.lab.example\nPortNumber=22\nProtocol=ssh\n")
        (sessions / "jump").write_text("HostName=10.20.0.1\nUserName=ops\nPublicKeyFile=/keys/jump\nX11Forward=1\n")
        (sessions / "Default%20Settings").write_text("HostName=\n")
        self.workspace.answer_dialogs(open=str(sessions))
        ui.click("Choose Folder…")
        ui.wait_text("Import From PuTTY")
        rows = self.preview_rows()
        self.assertEqual(list(rows), ["db again", "jump"])
        self.assertIn("already saved as “db”", rows["db again"][0])
        self.assertEqual(rows["jump"][1:], ["10.20.0.1", "22", "ops", "PuTTY", "/keys/jump"])
        self.assertIn("X11 forwarding (untrusted)", rows["jump"][0])
        ui.click("Import (1)")
        ui.toast("Imported 1 server, 1 already saved")
        servers = {s["name"]: s for s in app.invoke("list_servers")}
        folders = {f["name"]: f for f in app.invoke("list_folders")}
        self.assertEqual(sorted(servers), ["db", "jump", "web"])
        self.assertEqual((servers["jump"]["folderId"], servers["jump"]["authType"], servers["jump"]["x11Forwarding"]),
                         (folders["PuTTY"]["id"], "keyFile", "untrusted"))
        self.assertEqual(len(folders), 4)


if __name__ == "__main__":
    unittest.main()
