"""The file manager and the built-in editor on the real app against a real sshd: both panes list, a file goes up
and comes down with its bytes intact, folders are made, files renamed and deleted, and a remote file is edited and
saved with Ctrl+S."""

import json
import os
import shutil
import signal
import tempfile
import unittest
from pathlib import Path

from selenium.common.exceptions import ElementNotInteractableException, StaleElementReferenceException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from k5e2e import AppTestCase, create_logged_in_profile, needs_peer, wait_until
from k5ui import STRONG, set_preferences, start_logged_in, xpath_text
from sshd import Sshd, SshdTestCase, test_user, unavailable_reason, user_folder
from test_ftp import add_ftp_server, sha256_of, start_ftp_server, write_random
from test_ui_connect import Connect


class Files(Connect):
    def pane(self, side):
        return self.one(f"[data-pane='{side}']")

    def go_to(self, side, path):
        field = self.pane(side).find_element(By.CSS_SELECTOR, "input[aria-label$=' path']")
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(path, Keys.ENTER)
        # Looked up again each time: the pane may draw its field anew while it reads the folder.
        wait_until(lambda: self.pane(side).find_element(By.CSS_SELECTOR, "input[aria-label$=' path']")
                   .get_attribute("value") == path, what=f"{side} pane at {path}")

    def row(self, side, name, timeout=15):
        return wait_until(lambda: next(iter(self.pane(side).find_elements(
            By.CSS_SELECTOR, f"[role='option'][data-name={css_string(name)}]")), None),
            timeout=timeout, what=f"{name!r} in the {side} pane")

    def names(self, side):
        # The pane may re-render between finding it and reading its rows: then it is read again.
        for attempt in range(3):
            try:
                return [e.get_attribute("data-name")
                        for e in self.pane(side).find_elements(By.CSS_SELECTOR, "[role='option']")]
            except StaleElementReferenceException:
                if attempt == 2:
                    raise

    def select(self, side, name):
        self.row(side, name).click()
        wait_until(lambda: self.row(side, name).get_attribute("aria-selected") == "true", what=f"{name!r} selected")

    def pane_button(self, side, starts_with):
        path = f".//footer//button[starts-with(normalize-space(.), {xpath_text(starts_with)})]"
        return self.pane(side).find_element(By.XPATH, path)

    def edit_option(self, side, name):
        self.pane_button(side, "Edit options").click()
        self.menu_item(name).click()

    def drag(self, source, target, then_drop):
        # The HTML5 back end listens for DOM drag events; WebDriver cannot send them, so they are dispatched here.
        script = """
            const [source, target, step] = arguments;
            const fire = (el, type) => el.dispatchEvent(new DragEvent(type,
                {bubbles: true, cancelable: true, dataTransfer: window.__k5drag}));
            if (step === "start") {
                window.__k5drag = new DataTransfer();
                fire(source, "dragstart"); fire(target, "dragenter"); fire(target, "dragover");
            } else {
                if (step === "drop") fire(target, "drop");
                fire(source, "dragend");
            }"""
        self.driver.execute_script(script, source, target, "start")
        then_drop()
        self.driver.execute_script(script, source, target, "drop")

    def overlay(self, side):
        return [" ".join(p.text for p in e.find_elements(By.TAG_NAME, "p"))
                for e in self.pane(side).find_elements(By.CSS_SELECTOR, "[data-drop-overlay]")]

    def dialog(self):
        return self.one("[role='dialog']")

    def dialog_texts(self):
        """The open dialog's title, its lines and its buttons, as shown."""
        d = self.dialog()
        return {
            "title": d.find_element(By.TAG_NAME, "h2").text,
            "lines": [t for t in (self.text_of(e) for e in d.find_elements(By.CSS_SELECTOR, "p, label, li")) if t],
            "buttons": [e.text or e.get_attribute("aria-label") for e in d.find_elements(By.TAG_NAME, "button")],
            "placeholder": next((e.get_attribute("placeholder") for e in d.find_elements(By.TAG_NAME, "input")), None),
        }

    def footer(self, side):
        return [b.text for b in self.pane(side).find_elements(By.CSS_SELECTOR, "footer > button, footer > div > button")]

    def selected(self, side):
        return [e.get_attribute("data-name") for e in self.pane(side).find_elements(By.CSS_SELECTOR, "[role='option']")
                if e.get_attribute("aria-selected") == "true"]

    def transfer_rows(self):
        return {e.get_attribute("data-transfer-id").split("-", 2)[2]: e.get_attribute("data-status")
                for e in self.all("[data-file-manager] [data-transfer-id]")}

    def double_click(self, element):
        ActionChains(self.driver).double_click(element).perform()

    def prompt(self, text):
        field = self.one("[role='dialog'] input")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)


def descendants(pid):
    parents = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                parents[int(entry.name)] = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        children = [p for p, pp in parents.items() if pp == parent]
        found += children
        todo += children
    return found


def sparse_file(path, size):
    """A file of `size` zero bytes that takes no room on disk (and reads fast)."""
    with open(path, "wb") as f:
        f.truncate(size)


def cancel_mid_way(test, ui, direction, name, dest_dir):
    """Starts the transfer of `name`, cancels it once bytes flow, and checks that nothing of it is left."""
    side = "remote" if direction == "download" else "local"
    ui.select(side, name)
    ui.pane_button(side, "Download" if direction == "download" else "Upload").click()
    row = f"[data-file-manager] [data-transfer-id^='{direction}-'][data-transfer-id$='-{name}']"
    wait_until(lambda: ui.transfer_rows().get(name) == "active", timeout=60, what=f"the {direction} running")
    ui.one(f"{row} button[aria-label='Cancel transfer']").click()
    wait_until(lambda: ui.transfer_rows().get(name) == "cancelled", timeout=20, what=f"the {direction} cancelled")
    test.assertIn("Transfer cancelled", ui.text_of(ui.one(row)))
    left = [p.name for p in Path(dest_dir).iterdir() if p.name.startswith(name)]
    test.assertEqual(left, [], f"what the cancelled {direction} left")


def css_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class FileManagerTest(SshdTestCase):
    def setUp(self):
        super().setUp()
        self.remote = user_folder(self, "k5files")
        user = test_user()
        self.uid, self.gid = user.pw_uid, user.pw_gid
        self.local = Path(tempfile.mkdtemp(prefix="k5files-local-"))
        self.addCleanup(shutil.rmtree, self.local, True)

    def remote_file(self, name, data):
        path = self.remote / name
        path.write_bytes(data)
        os.chown(path, self.uid, self.gid)

    def open_files(self, **preferences):
        app, ui, profile = start_logged_in(self, Files)
        if preferences:
            set_preferences(app, **preferences)
            ui.reload_and_log_in(profile["id"])
        ui.open_new_server(self.sshd.port, "SFTP Browser")
        ui.pane("remote")
        ui.go_to("remote", str(self.remote))
        ui.go_to("local", str(self.local))
        return app, ui

    def test_transfers_and_changes_on_both_sides(self):
        down = os.urandom(3 * 1024 * 1024 + 17)
        up = os.urandom(2 * 1024 * 1024 + 5)
        self.remote_file("down.bin", down)
        (self.local / "up.bin").write_bytes(up)
        app, ui = self.open_files()
        ui.row("remote", "down.bin")
        ui.row("local", "up.bin")

        ui.select("remote", "down.bin")
        ui.pane_button("remote", "Download").click()
        wait_until(lambda: (self.local / "down.bin").exists() and (self.local / "down.bin").read_bytes() == down,
                   timeout=30, what="the downloaded bytes")
        ui.wait_text("Transfer complete")
        # Nothing but the file itself is left beside it.
        self.assertEqual(sorted(p.name for p in self.local.iterdir()), ["down.bin", "up.bin"])

        ui.select("local", "up.bin")
        ui.pane_button("local", "Upload").click()
        wait_until(lambda: (self.remote / "up.bin").exists() and (self.remote / "up.bin").read_bytes() == up,
                   timeout=30, what="the uploaded bytes")
        ui.row("remote", "up.bin")

        ui.pane_button("remote", "New Folder").click()
        ui.prompt("made")
        ui.row("remote", "made")
        self.assertTrue((self.remote / "made").is_dir())

        ui.select("remote", "up.bin")
        ui.edit_option("remote", "Rename File")
        ui.prompt("renamed.bin")
        ui.row("remote", "renamed.bin")
        self.assertEqual((self.remote / "renamed.bin").read_bytes(), up)
        self.assertFalse((self.remote / "up.bin").exists())

        # A name that would leave the folder is refused in the form.
        ui.select("remote", "renamed.bin")
        ui.edit_option("remote", "Rename File")
        ui.prompt("../escape.bin")
        ui.wait_text('A name cannot be "." or ".." or contain "/" or "\\"')
        ui.click("Cancel")

        ui.select("remote", "renamed.bin")
        ui.pane_button("remote", "Delete").click()
        ui.one("[role='dialog'] button.bg-red-600").click()
        wait_until(lambda: "renamed.bin" not in ui.names("remote"), what="the deleted row gone")
        self.assertFalse((self.remote / "renamed.bin").exists())

        ui.select("local", "down.bin")
        ui.pane_button("local", "Delete").click()
        ui.one("[role='dialog'] button.bg-red-600").click()
        wait_until(lambda: not (self.local / "down.bin").exists(), what="the local file deleted")

    def test_a_row_dragged_to_the_other_pane_is_transferred(self):
        data = os.urandom(70_000)
        (self.local / "drag.bin").write_bytes(data)
        self.remote_file("stay.txt", b"x")
        app, ui = self.open_files()
        row = ui.row("local", "drag.bin")
        ui.row("remote", "stay.txt")

        # Only the other pane offers itself; dropped onto its own pane nothing moves.
        def offered():
            wait_until(lambda: ui.overlay("remote") == ["Drop to Upload Release to transfer the file to server"],
                       what="the upload overlay")
            self.assertEqual(ui.overlay("local"), [])
        ui.drag(row, ui.pane("local"), offered)
        wait_until(lambda: ui.overlay("remote") == [], what="the overlay gone")
        self.assertFalse((self.remote / "drag.bin").exists())

        ui.drag(row, ui.pane("remote"), offered)
        wait_until(lambda: (self.remote / "drag.bin").exists() and (self.remote / "drag.bin").read_bytes() == data,
                   timeout=30, what="the dropped file uploaded")
        self.assertEqual(ui.overlay("remote"), [])

        def offered_here():
            wait_until(lambda: ui.overlay("local") == ["Drop to Download Release to transfer the file to local system"],
                       what="the download overlay")
        ui.drag(ui.row("remote", "stay.txt"), ui.pane("local"), offered_here)
        wait_until(lambda: (self.local / "stay.txt").exists() and (self.local / "stay.txt").read_bytes() == b"x",
                   timeout=30, what="the dropped file downloaded")
        self.assertEqual(sorted(p.name for p in self.local.iterdir()), ["drag.bin", "stay.txt"])

    def test_a_lost_connection_dims_the_panes_and_offers_a_reconnect(self):
        self.remote_file("here.txt", b"x")
        # A lost connection as it stays with automatic reconnect off (test_ui_reconnect has it on).
        app, ui = self.open_files(autoReconnect=False)
        ui.row("remote", "here.txt")
        # The server goes away with the session processes it started for us.
        sessions = descendants(self.sshd.proc.pid)
        self.sshd.close()
        for pid in sessions:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # The page may notice the loss by itself (the dimmed pane then takes no click); else a refresh finds it.
        try:
            ui.pane("remote").find_element(By.CSS_SELECTOR, "button[title='Refresh']").click()
        except ElementNotInteractableException:
            pass
        ui.wait_text("Connection Lost", timeout=20)
        ui.button("Reconnect")

    def test_editor_opens_offline_and_saves_with_ctrl_s(self):
        self.remote_file("notes.yml", b"key: value\n")
        self.remote_file("data.json", b'{"a": [1, 2')
        app, ui = self.open_files()
        app.js("window.__csp = []; document.addEventListener('securitypolicyviolation',"
               " (e) => window.__csp.push(e.violatedDirective + ' ' + e.blockedURI));")
        # A JSON file brings up the editor's JSON worker, which reports the unfinished array.
        ui.select("remote", "data.json")
        ui.edit_option("remote", "Open with Built-in Editor")
        ui.one("[data-editor-path$='data.json'] .monaco-editor", timeout=30)
        wait_until(lambda: app.js("return document.querySelectorAll("
                                  "'[data-editor-path$=\"data.json\"] .squiggly-error').length") > 0,
                   timeout=20, what="the JSON worker's diagnostics")
        self.assertEqual(app.js("return window.__csp"), [])
        ui.click("Close editor")
        ui.select("remote", "notes.yml")
        ui.edit_option("remote", "Open with Built-in Editor")
        editor = ui.one("[data-editor-path$='notes.yml'] .monaco-editor textarea", timeout=30)
        ui.wait_text("YAML")
        # The editor's workers are our own scripts: no request left the app's origin.
        origins = app.js("return performance.getEntriesByType('resource').map(e => e.name)"
                         ".filter(n => !n.startsWith('k5://app/'))")
        self.assertEqual(origins, [])
        editor.send_keys(Keys.CONTROL, Keys.END)
        editor.send_keys("more: 1")
        ui.wait_text("Modified")
        editor.send_keys(Keys.CONTROL, "s")
        wait_until(lambda: (self.remote / "notes.yml").read_bytes() == b"key: value\nmore: 1",
                   timeout=15, what="the saved remote file")
        wait_until(lambda: not ui.shows("Modified"), what="the modified mark cleared")

    def test_a_change_in_the_external_editor_asks_then_uploads(self):
        stub = self.local / "stub-editor"
        stub.write_text("#!/bin/sh\nfor file; do :; done\nsleep 0.3\nprintf 'from the editor\\n' >> \"$file\"\n")
        stub.chmod(0o755)
        self.remote_file("app.conf", b"port = 80\n")
        app, ui = self.open_files()
        app.invoke("save_editor_preferences", {"preferences": {
            "enabled": True, "editorType": "custom", "customCommand": f"{stub} {{file}}", "autoSync": False,
            "cleanupOnClose": True}})
        ui.select("remote", "app.conf")
        ui.edit_option("remote", "Open with Configured Editor")
        ui.wait_text("File Modified in External Editor", timeout=20)
        self.assertEqual((self.remote / "app.conf").read_bytes(), b"port = 80\n")
        ui.click("Accept & Upload")
        ui.wait_gone("File Modified in External Editor")
        self.assertEqual((self.remote / "app.conf").read_bytes(), b"port = 80\nfrom the editor\n")

    def test_a_cancelled_transfer_stops_and_leaves_nothing(self):
        big = 8 << 30
        sparse_file(self.remote / "huge.bin", big)
        os.chown(self.remote / "huge.bin", self.uid, self.gid)
        sparse_file(self.local / "huge-up.bin", big)
        app, ui = self.open_files()
        cancel_mid_way(self, ui, "download", "huge.bin", self.local)
        cancel_mid_way(self, ui, "upload", "huge-up.bin", self.remote)
        self.assertEqual(ui.one("button[title$=' active transfers']").get_attribute("title"), "0 active transfers")

    def test_an_interrupted_download_resumes_byte_exact(self):
        whole = os.urandom(5 << 20)
        self.remote_file("part.bin", whole)
        (self.local / "part.bin.k5part").write_bytes(whole[:(3 << 20) + 7])
        app, ui = self.open_files()
        ui.row("local", "part.bin.k5part")
        ui.select("remote", "part.bin")
        ui.pane_button("remote", "Download").click()
        wait_until(lambda: "A partial download of \"part.bin\"" in ui.dialog().text, what="the resume question")
        ui.click("Resume")
        wait_until(lambda: ui.transfer_rows().get("part.bin") == "complete", timeout=60, what="the download done")
        self.assertEqual((self.local / "part.bin").read_bytes(), whole)
        self.assertFalse((self.local / "part.bin.k5part").exists())


    def test_texts_of_the_panes_and_dialogs(self):
        self.remote_file("a.txt", b"a")
        self.remote_file("b.txt", b"b")
        app, ui = self.open_files()
        ui.row("remote", "a.txt")
        self.assertEqual(ui.footer("remote"), ["Sort files", "Download 0 file(s)", "New Folder", "Edit options", "Delete 0 file(s)"])
        self.assertEqual(ui.footer("local"), ["Sort files", "Upload 0 file(s)", "New Folder", "Edit options", "Delete 0 file(s)"])
        ui.pane_button("remote", "Sort files").click()
        self.assertEqual([e.text for e in ui.all("[role='menuitemradio']")], [
            "Name (A \u2192 Z)", "Name (Z \u2192 A)", "Size (Low \u2192 High)", "Size (High \u2192 Low)",
            "Date (Oldest First)", "Date (Newest First)"])
        ui.all("[role='menuitemradio']")[0].click()

        def one_selected():
            ui.select("remote", "a.txt")
            return ui
        def two_selected():
            ui.select("remote", "a.txt")
            ui.row("remote", "b.txt").find_element(By.CSS_SELECTOR, "input[type='checkbox']").click()
            wait_until(lambda: ui.selected("remote") == ["a.txt", "b.txt"], what="two selected")
        cases = [
            ("New Folder remote", lambda: ui.pane_button("remote", "New Folder").click(), {
                "title": "Create New Folder", "lines": ["Enter folder name for remote directory:"],
                "buttons": ["Close dialog", "Cancel", "Confirm"], "placeholder": "folder-name"}),
            ("New Folder local", lambda: ui.pane_button("local", "New Folder").click(), {
                "title": "Create New Folder", "lines": ["Enter folder name for local directory:"],
                "buttons": ["Close dialog", "Cancel", "Confirm"], "placeholder": "folder-name"}),
            ("Rename", lambda: (one_selected(), ui.edit_option("remote", "Rename File")), {
                "title": "Rename File", "lines": ["Enter new name:"],
                "buttons": ["Close dialog", "Cancel", "Confirm"], "placeholder": "new-name"}),
            ("Delete one", lambda: (one_selected(), ui.pane_button("remote", "Delete 1 file(s)").click()), {
                "title": "Confirm Delete",
                "lines": ["Are you sure you want to delete this file? This action cannot be undone.", "a.txt"],
                "buttons": ["Close dialog", "Cancel", "Delete File"], "placeholder": None}),
            ("Delete two", lambda: (two_selected(), ui.pane_button("remote", "Delete 2 file(s)").click()), {
                "title": "Confirm Delete",
                "lines": ["Are you sure you want to delete these 2 files? This action cannot be undone.", "a.txt", "b.txt"],
                "buttons": ["Close dialog", "Cancel", "Delete 2 Files"], "placeholder": None}),
        ]
        for name, open_it, expected in cases:
            with self.subTest(name):
                open_it()
                self.assertEqual(ui.dialog_texts(), expected)
                ui.click("Cancel")
                wait_until(lambda: not ui.all("[role='dialog']"), what="the dialog closed")
        # Cancelled, nothing changed.
        self.assertEqual(sorted(p.name for p in self.remote.iterdir()), ["a.txt", "b.txt"])
        self.assertEqual(ui.footer("remote")[1], "Download 2 file(s)")

    def test_a_transfer_asks_before_replacing_and_clears_the_selection(self):
        self.remote_file("one.bin", b"remote one")
        self.remote_file("two.bin", b"remote two")
        self.remote_file("three.bin", b"remote three")
        (self.local / "one.bin").write_bytes(b"local one")
        (self.local / "two.bin").write_bytes(b"local two")
        app, ui = self.open_files()
        ui.row("local", "two.bin")

        # Skip leaves the local file as it was; the selection is cleared once the transfer is over.
        ui.select("remote", "one.bin")
        ui.pane_button("remote", "Download").click()
        wait_until(lambda: ui.dialog_texts()["title"] == "File Already Exists", what="the conflict question")
        self.assertEqual(ui.dialog_texts()["buttons"], ["Close dialog", "Skip", "Rename", "Overwrite"])
        ui.click("Skip")
        wait_until(lambda: ui.selected("remote") == [], what="the selection cleared")
        self.assertEqual((self.local / "one.bin").read_bytes(), b"local one")

        # Rename keeps both.
        ui.select("remote", "one.bin")
        ui.pane_button("remote", "Download").click()
        ui.click("Rename")
        wait_until(lambda: (self.local / "one (1).bin").exists(), what="the renamed copy")
        self.assertEqual((self.local / "one (1).bin").read_bytes(), b"remote one")
        self.assertEqual((self.local / "one.bin").read_bytes(), b"local one")

        # Three at once: the first answer, applied to all, covers the other conflict; the new file just comes.
        ui.one("[data-pane='remote'] input[aria-label='Select all']").click()
        ui.pane_button("remote", "Download 3 file(s)").click()
        wait_until(lambda: "Apply to all" in ui.dialog().text, what="the conflict question with apply to all")
        ui.dialog().find_element(By.CSS_SELECTOR, "input[type='checkbox']").click()
        ui.click("Overwrite")
        wait_until(lambda: (self.local / "three.bin").exists() and (self.local / "three.bin").read_bytes() == b"remote three",
                   what="the third file")
        wait_until(lambda: ui.transfer_rows().get("three.bin") == "complete", what="the last transfer complete")
        self.assertEqual(ui.all("[role='dialog']"), [])
        self.assertEqual((self.local / "one.bin").read_bytes(), b"remote one")
        self.assertEqual((self.local / "two.bin").read_bytes(), b"remote two")
        wait_until(lambda: ui.selected("remote") == [], what="the selection cleared")
        self.assertEqual(sorted(p.name for p in self.local.iterdir()), ["one (1).bin", "one.bin", "three.bin", "two.bin"])

        # Only running transfers count; finished ones can be cleared.
        counter = ui.one("button[title$=' active transfers']")
        self.assertEqual(counter.get_attribute("title"), "0 active transfers")
        ui.click("Clear finished")
        wait_until(lambda: ui.transfer_rows() == {}, what="the finished transfers cleared")

    def test_double_click_opens_text_and_offers_the_rest_for_download(self):
        self.remote_file("readme.md", b"# title\n")
        self.remote_file("photo.png", b"\x89PNG\r\n")
        app, ui = self.open_files()
        ui.double_click(ui.row("remote", "photo.png"))
        wait_until(lambda: ui.dialog_texts()["title"] == "Download File", what="the download offer")
        ui.click("Download")
        wait_until(lambda: (self.local / "photo.png").exists(), what="the offered download")
        self.assertEqual((self.local / "photo.png").read_bytes(), b"\x89PNG\r\n")

        ui.double_click(ui.row("remote", "readme.md"))
        editor = ui.one("[data-editor-path$='readme.md'] .monaco-editor textarea", timeout=30)
        editor.send_keys(Keys.CONTROL, Keys.END)
        editor.send_keys("more text")
        editor.send_keys(Keys.CONTROL, "s")
        wait_until(lambda: (self.remote / "readme.md").read_bytes() == b"# title\nmore text", timeout=15,
                   what="the saved file")
        # Back in the file manager, the listing shows the saved size without a manual refresh.
        ui.driver.find_element(By.XPATH, "//*[@role='tab'][starts-with(normalize-space(.), 'Files')]").click()
        wait_until(lambda: "17.00 B" in ui.row("remote", "readme.md").text, what="the listing refreshed after the save")

    def test_a_folder_goes_with_everything_in_it_after_a_count(self):
        outside = self.remote.parent / f"k5files-outside-{os.getpid()}"
        outside.mkdir(exist_ok=True)
        (outside / "keep.txt").write_bytes(b"keep")
        self.addCleanup(shutil.rmtree, outside, True)
        tree = self.remote / "tree"
        (tree / "sub" / "deeper").mkdir(parents=True)
        (tree / "a.txt").write_bytes(b"a")
        (tree / "sub" / "b.txt").write_bytes(b"b")
        (tree / "sub" / "deeper" / "c.txt").write_bytes(b"c")
        # A link to a folder outside the tree goes as a link; what it points to stays.
        (tree / "link").symlink_to(outside)
        for p in [tree, *tree.rglob("*")]:
            os.lchown(p, self.uid, self.gid)
        app, ui = self.open_files()
        ui.select("remote", "tree")
        ui.pane_button("remote", "Delete 1 file(s)").click()
        wait_until(lambda: ui.dialog_texts()["title"] == "Confirm Delete", what="the delete question")
        # a.txt, sub, sub/b.txt, sub/deeper, sub/deeper/c.txt, link
        self.assertIn("delete this folder? This action cannot be undone. "
                      "The selected folders hold 6 more item(s): 7 item(s) will be deleted in all.",
                      ui.dialog_texts()["lines"][0])
        ui.click("Delete Folder")
        wait_until(lambda: not tree.exists(), what="the tree deleted")
        wait_until(lambda: "tree" not in ui.names("remote"), what="the row gone")
        self.assertEqual((outside / "keep.txt").read_bytes(), b"keep")


    def test_a_folder_download_skips_bad_entries_and_says_which(self):
        tree = self.remote / "bad-tree"
        tree.mkdir()
        (tree / "ok.txt").write_bytes(b"ok")
        (tree / "line\nbreak.txt").write_bytes(b"a line feed in the name")
        (tree / "again").symlink_to(tree)
        for p in [tree, *tree.iterdir()]:
            os.lchown(p, self.uid, self.gid)
        (tree / "secret").write_bytes(b"root's")  # the server's user may not read it
        os.chmod(tree / "secret", 0o600)
        app, ui = self.open_files()
        ui.select("remote", "bad-tree")
        ui.pane_button("remote", "Download").click()
        ui.toast("bad-tree: 3 entries skipped: ")
        for why in ["(its name holds a line break)", "(it leads back to a folder above it)",
                    "(Permission denied: Permission denied)"]:
            ui.wait_text(why)
        self.assertEqual(sorted(p.name for p in (self.local / "bad-tree").iterdir()), ["ok.txt"])
        self.assertEqual((self.local / "bad-tree" / "ok.txt").read_bytes(), b"ok")


FAKE_SFTP_SERVER = Path(__file__).resolve().parents[1] / "support" / "fake_sftp_server.py"


@needs_peer(unavailable_reason())
class HostileServerTest(AppTestCase):
    def test_names_that_would_leave_the_folder_are_refused(self):
        scratch = Path(tempfile.mkdtemp(prefix="k5-hostile-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        os.chmod(scratch, 0o755)
        log = scratch / "requests.log"
        log.touch()
        os.chmod(log, 0o666)
        scenario = scratch / "scenario.json"
        scenario.write_text(json.dumps({"log": str(log), "extra_names": ["../../escaped.txt", "..\\escaped.txt"]}))
        os.chmod(scenario, 0o644)
        # The test user runs the server: a copy it can read, wherever the checkout lives.
        server = scratch / FAKE_SFTP_SERVER.name
        shutil.copy(FAKE_SFTP_SERVER, server)
        os.chmod(server, 0o644)
        sshd = Sshd(sftp_subsystem=f"/usr/bin/python3 {server} {scenario}")
        self.addCleanup(sshd.close)
        sshd.trust_in(self.workspace)
        remote = user_folder(self, "k5hostile")
        (remote / "ok.txt").write_bytes(b"fine")
        user = test_user()
        os.chown(remote / "ok.txt", user.pw_uid, user.pw_gid)
        local = scratch / "into" / "deeper"
        local.mkdir(parents=True)

        app, ui, _ = start_logged_in(self, Files)
        ui.add_server("hostile", sshd.port)
        ui.open_server("hostile", "SFTP Browser")
        ui.go_to("remote", str(remote))
        ui.go_to("local", str(local))
        ui.row("remote", "ok.txt")
        # The server lists the hostile names; the page shows none of them.
        wait_until(lambda: "OPENDIR " + str(remote) in log.read_text(), what="the listing asked for")
        self.assertEqual(ui.names("remote"), ["ok.txt"])

        ui.one("[data-pane='remote'] input[aria-label='Select all']").click()
        ui.pane_button("remote", "Download").click()
        wait_until(lambda: (local / "ok.txt").exists(), what="the plain file downloaded")
        self.assertEqual((local / "ok.txt").read_bytes(), b"fine")
        self.assertEqual(sorted(p.name for p in local.iterdir()), ["ok.txt"])
        self.assertFalse((scratch / "escaped.txt").exists())
        self.assertFalse((scratch / "into" / "escaped.txt").exists())


class FtpFileManagerTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.root, self.port = start_ftp_server(self)
        self.local = Path(tempfile.mkdtemp(prefix="k5-ftp-local-"))
        self.addCleanup(shutil.rmtree, self.local, True)

    def open_files(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        add_ftp_server(app, self.port, "ftp-files")
        ui = Files(app).reload_and_log_in(profile["id"])
        ui.show_servers()
        ui.tree_row("ftp-files").click()
        ui.one("[data-file-manager='ftp']", timeout=20)
        ui.go_to("remote", "/")
        ui.go_to("local", str(self.local))
        return ui

    def test_files_move_both_ways_over_ftp(self):
        root, local = self.root, self.local
        down = os.urandom(300_000)
        up = os.urandom(200_000)
        (root / "down.bin").write_bytes(down)
        (local / "up.bin").write_bytes(up)
        ui = self.open_files()

        ui.select("remote", "down.bin")
        ui.pane_button("remote", "Download").click()
        wait_until(lambda: (local / "down.bin").exists() and (local / "down.bin").read_bytes() == down,
                   timeout=30, what="the downloaded bytes")
        ui.select("local", "up.bin")
        ui.pane_button("local", "Upload").click()
        wait_until(lambda: (root / "up.bin").exists() and (root / "up.bin").read_bytes() == up,
                   timeout=30, what="the uploaded bytes")
        ui.row("remote", "up.bin")

    def test_a_folder_goes_with_everything_in_it_over_ftp(self):
        root = self.root
        (root / "tree" / "sub").mkdir(parents=True)
        (root / "tree" / "a.txt").write_bytes(b"a")
        (root / "tree" / "sub" / "b.txt").write_bytes(b"b")
        (root / "other.txt").write_bytes(b"o")
        ui = self.open_files()
        ui.select("remote", "tree")
        ui.pane_button("remote", "Delete 1 file(s)").click()
        wait_until(lambda: ui.dialog_texts()["title"] == "Confirm Delete", what="the delete question")
        self.assertIn("3 more item(s): 4 item(s)", ui.dialog_texts()["lines"][0])
        ui.click("Delete Folder")
        wait_until(lambda: not (root / "tree").exists(), what="the tree deleted")
        self.assertTrue((root / "other.txt").exists())

    def test_a_text_file_is_edited_over_ftp(self):
        root = self.root
        (root / "site.conf").write_bytes(b"listen 80\n")
        ui = self.open_files()
        ui.select("remote", "site.conf")
        ui.edit_option("remote", "Open with Built-in Editor")
        editor = ui.one("[data-editor-path$='site.conf'] .monaco-editor textarea", timeout=30)
        editor.send_keys(Keys.CONTROL, Keys.END)
        editor.send_keys("listen 443")
        editor.send_keys(Keys.CONTROL, "s")
        wait_until(lambda: (root / "site.conf").read_bytes() == b"listen 80\nlisten 443", timeout=15,
                   what="the file saved over FTP")


    def test_a_cancelled_transfer_stops_and_leaves_nothing(self):
        big = 8 << 30
        sparse_file(self.root / "huge.bin", big)
        sparse_file(self.local / "huge-up.bin", big)
        ui = self.open_files()
        cancel_mid_way(self, ui, "download", "huge.bin", self.local)
        cancel_mid_way(self, ui, "upload", "huge-up.bin", self.root)

    def test_300_mib_both_ways_byte_exact(self):
        size = 300 << 20
        down = write_random(self.root / "big-down.bin", size)
        up = write_random(self.local / "big-up.bin", size)
        ui = self.open_files()
        ui.select("remote", "big-down.bin")
        ui.pane_button("remote", "Download").click()
        wait_until(lambda: ui.transfer_rows().get("big-down.bin") == "complete", timeout=600, what="the download done")
        self.assertEqual(sha256_of(self.local / "big-down.bin"), down)
        ui.select("local", "big-up.bin")
        ui.pane_button("local", "Upload").click()
        wait_until(lambda: ui.transfer_rows().get("big-up.bin") == "complete", timeout=600, what="the upload done")
        self.assertEqual(sha256_of(self.root / "big-up.bin"), up)
        self.assertEqual(sorted(p.name for p in self.local.iterdir()), ["big-down.bin", "big-up.bin"])

    def test_an_interrupted_transfer_resumes_byte_exact(self):
        whole = os.urandom(6 << 20)
        (self.root / "a.bin").write_bytes(whole)
        (self.root / "b.bin").write_bytes(whole)
        # Left by an earlier run: a's true first part, and b's with its first byte changed, which shows
        # that the bytes already there are kept rather than fetched again.
        (self.local / "a.bin.k5part").write_bytes(whole[:(2 << 20) + 11])
        (self.local / "b.bin.k5part").write_bytes(bytes([whole[0] ^ 0xFF]) + whole[1:3 << 20])
        (self.local / "c.bin").write_bytes(whole)
        (self.root / "c.bin").write_bytes(whole[:(1 << 20) + 5])
        ui = self.open_files()
        ui.row("local", "a.bin.k5part")

        ui.select("remote", "a.bin")
        ui.row("remote", "b.bin").find_element(By.CSS_SELECTOR, "input[type='checkbox']").click()
        ui.pane_button("remote", "Download 2 file(s)").click()
        wait_until(lambda: "A partial download of \"a.bin\"" in ui.dialog().text, what="the resume question")
        ui.dialog().find_element(By.CSS_SELECTOR, "input[type='checkbox']").click()
        ui.click("Resume")
        wait_until(lambda: ui.transfer_rows().get("b.bin") == "complete", timeout=60, what="both downloads done")
        self.assertEqual((self.local / "a.bin").read_bytes(), whole)
        self.assertEqual((self.local / "b.bin").read_bytes(), bytes([whole[0] ^ 0xFF]) + whole[1:])
        self.assertFalse((self.local / "a.bin.k5part").exists())

        # An upload onto a shorter remote file continues it.
        ui.select("local", "c.bin")
        ui.pane_button("local", "Upload").click()
        wait_until(lambda: ui.dialog_texts()["title"] == "File Already Exists", what="the upload question")
        self.assertEqual(ui.dialog_texts()["buttons"], ["Close dialog", "Skip", "Rename", "Resume", "Overwrite"])
        ui.click("Resume")
        wait_until(lambda: ui.transfer_rows().get("c.bin") == "complete", timeout=60, what="the upload done")
        self.assertEqual((self.root / "c.bin").read_bytes(), whole)


if __name__ == "__main__":
    unittest.main()
