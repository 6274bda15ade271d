"""Workspaces come back as they were: after a restart and after logging out and in again, every workspace and
tab returns at its folder (an SSH terminal, a file browser, a local shell, the vault's open project, an FTP
server's file manager), editors show their file's text as it is now, and no `cd` is typed into a terminal to
get there."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.common.by import By

from k5e2e import wait_until
from k5ui import saved_workspaces, start_logged_in
from sshd import SshdTestCase, add_loopback_server
from test_ftp import add_ftp_server, start_ftp_server
from test_ui_files import Files


LOCAL_SHELL = {"SHELL": "/bin/sh"}


class Restore(SshdTestCase):
    def snapshot(self, app):
        return saved_workspaces(app) or {}

    def saved_tab(self, app, title, snapshot=None):
        for ws in (snapshot or self.snapshot(app)).get("workspaces", []):
            for tab in ws["tabs"]:
                if tab["title"] == title:
                    return ws, tab
        return None, None

    def setUp(self):
        super().setUp()
        self.base = Path(tempfile.mkdtemp(prefix="k5restore-"))
        self.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        os.chmod(self.base, 0o777)

    def folder(self, name):
        path = self.base / name
        path.mkdir()
        os.chmod(path, 0o777)
        return str(path)

    def tab_title(self, ui, tab):
        return ui.session.js("return arguments[0].textContent.trim()", tab)

    def show_tab(self, ui, workspace_id, title):
        """The workspace on screen, then its tab."""
        ui.find_tab("Sessions").click()
        ui.one(f"[data-session-workspace='{workspace_id}']", timeout=30).click()
        ui.one(f"[data-workspace-id='{workspace_id}'] [role=tab][data-tab-id]")
        tab = wait_until(lambda: next((t for t in ui.all(f"[data-workspace-id='{workspace_id}'] [role=tab]")
                                       if self.tab_title(ui, t) == title), None),
                         what=f"the tab {title!r}")
        tab.click()

    def open_in_editor(self, ui, name):
        ui.select("remote", name)
        ui.edit_option("remote", "Open with Built-in Editor")
        ui.one(f"[data-editor-path$='/{name}'] .monaco-editor", timeout=30)
        # Back to the file manager of the workspace on screen.
        wait_until(lambda: next((t for t in ui.all("[role=tab][data-tab-id]")
                                 if t.is_displayed() and self.tab_title(ui, t) == "Files"), None),
                   what="the Files tab").click()

    def editor_shows(self, ui, workspace_id, name, text):
        self.show_tab(ui, workspace_id, name)
        lines = f"[data-editor-path$='/{name}'] .view-lines"
        wait_until(lambda: text in (ui.session.js("return document.querySelector(arguments[0])?.textContent ?? ''", lines)),
                   timeout=30, what=f"{text!r} in the editor of {name}")

    def remote_pane_at(self, ui, folder):
        # Found again on every look: the pane may draw its path field anew once its connection is back.
        def path():
            return ui.pane("remote").find_element(By.CSS_SELECTOR, "input[aria-label$=' path']").get_attribute("value")
        wait_until(lambda: path() == folder, what=f"the file browser at {folder}")

    def pwd_shows(self, ui, folder):
        ui.type_in_terminal("pwd\n")
        ui.wait_terminal("\n" + folder)
        typed = [line for line in ui.terminal_text().splitlines() if "cd " in line]
        self.assertEqual(typed, [], "nothing typed a cd")

    def test_every_workspace_returns_at_its_folder_after_a_restart_and_after_logging_in_again(self):
        term_dir, files_dir, local_dir = self.folder("terminal here"), self.folder("files"), self.folder("local")

        # A plain local shell: the machine's login files may take their time.
        app, ui, profile = start_logged_in(self, Files, **LOCAL_SHELL)
        add_loopback_server(app, self.sshd)
        app.invoke("create_vault_project", {"input": {"name": "Runbooks"}})
        ui.reload_and_log_in(profile["id"])

        # An SSH terminal moved to a folder, and a file browser at another.
        ui.tree_row("loopback").click()
        ui.click("Terminal")
        ui.workspace_tab("loopback")
        ui.type_in_terminal(f"cd '{term_dir}'\n")
        wait_until(lambda: (self.saved_tab(app, "loopback")[1] or {}).get("cwd") == term_dir,
                   what="the terminal's folder saved")
        ui.press_button("New Tab")
        ui.menu_item("SFTP Browser").click()
        ui.go_to("remote", files_dir)
        wait_until(lambda: (self.saved_tab(app, "Files")[0] or {}).get("sftpState", {}).get("remotePath") == files_dir,
                   what="the file browser's folder saved")

        # A local shell in a folder of its own.
        ui.press_button("Open local terminal")
        ui.wait_text("Local Terminal 1")
        ui.type_in_terminal(f"cd '{local_dir}'\n")
        wait_until(lambda: (self.saved_tab(app, "Local Terminal 1")[1] or {}).get("cwd") == local_dir,
                   what="the local shell's folder saved")

        # The vault's project with a second tab.
        ui.press_button("Vault-K5")
        ui.press_button("Projects")
        ui.one("li[data-project-id] button").click()
        ui.one("[aria-label='Project dashboard']")
        ui.press_button("New Tab")
        ui.menu_item("Notes").click()
        wait_until(lambda: [t["title"] for w in self.snapshot(app).get("vault", {}).get("workspaces", [])
                            for t in w["tabs"]] == ["Dashboard", "Notes"], what="the vault saved")
        saved = self.snapshot(app)

        def check_everything_back():
            ui.press_button("Vault-K5")
            vault_tabs = "return [...document.querySelectorAll(\"[aria-label='Workspace tabs'] [role=tab]\")].map((t) => t.textContent.trim())"
            wait_until(lambda: app.js(vault_tabs) == ["Dashboard", "Notes"], what="the vault's tabs")
            ui.press_button("ConnectK5")
            server_ws, _ = self.saved_tab(app, "loopback", saved)
            local_ws, _ = self.saved_tab(app, "Local Terminal 1", saved)
            self.show_tab(ui, server_ws["id"], "loopback")
            self.pwd_shows(ui, term_dir)
            self.show_tab(ui, server_ws["id"], "Files")
            self.remote_pane_at(ui, files_dir)
            self.show_tab(ui, local_ws["id"], "Local Terminal 1")
            self.pwd_shows(ui, local_dir)

        # After a restart.
        self.session.close_app()
        app = self.start_app(**LOCAL_SHELL)
        ui = Files(app)
        ui.log_in(profile["id"])
        check_everything_back()
        wait_until(lambda: sorted(ws["id"] for ws in self.snapshot(app)["workspaces"])
                   == sorted(ws["id"] for ws in saved["workspaces"]), what="the same workspaces saved again")

        # After logging out and in again in the same run.
        ui.shortcut("l", shift=True)
        ui.press_button("Logout")
        ui.wait_text("Welcome Back")
        ui.log_in(profile["id"])
        check_everything_back()

    def test_an_ftp_file_manager_and_editors_return_with_their_folder_and_the_files_text_now(self):
        files_dir = Path(self.folder("files"))
        (files_dir / "app.conf").write_text("port=80\n")
        (files_dir / "gone.conf").write_text("old\n")
        ftp_root, ftp_port = start_ftp_server(self)
        (ftp_root / "pub").mkdir()
        (ftp_root / "pub" / "site.txt").write_text("draft-one\n")

        app, ui, profile = start_logged_in(self, Files)
        add_loopback_server(app, self.sshd)
        add_ftp_server(app, ftp_port, "ftp-files")
        ui.reload_and_log_in(profile["id"])

        # Over SFTP: two files in the editor.
        ui.tree_row("loopback").click()
        ui.click("SFTP Browser")
        ui.go_to("remote", str(files_dir))
        self.open_in_editor(ui, "app.conf")
        self.open_in_editor(ui, "gone.conf")

        # Over FTP: the file manager in a folder, one file in the editor.
        ui.show_servers()
        ui.tree_row("ftp-files").click()
        ui.one("[data-file-manager='ftp']", timeout=20)
        ui.go_to("remote", "/pub")
        self.open_in_editor(ui, "site.txt")

        def saved_enough():
            ftp_ws, _ = self.saved_tab(app, "site.txt")
            return ftp_ws and ftp_ws.get("sftpState", {}).get("remotePath") == "/pub" and self.saved_tab(app, "gone.conf")[1]
        wait_until(saved_enough, what="both workspaces saved")
        ssh_ws, _ = self.saved_tab(app, "app.conf")
        ftp_ws, _ = self.saved_tab(app, "site.txt")

        # The files change while the app is away; one goes.
        self.session.close_app()
        (files_dir / "app.conf").write_text("port=443\n")
        (files_dir / "gone.conf").unlink()
        (ftp_root / "pub" / "site.txt").write_text("draft-two\n")
        app = self.start_app()
        ui = Files(app)
        ui.log_in(profile["id"])

        ui.press_button("ConnectK5")
        self.show_tab(ui, ftp_ws["id"], "Files")
        ui.one(f"[data-workspace-id='{ftp_ws['id']}'] [data-file-manager='ftp']")
        self.remote_pane_at(ui, "/pub")
        ui.row("remote", "site.txt")
        self.editor_shows(ui, ftp_ws["id"], "site.txt", "draft-two")
        self.editor_shows(ui, ssh_ws["id"], "app.conf", "port=443")

        # The file that went fails its tab alone, said in the log.
        tabs = [self.tab_title(ui, t) for t in ui.all(f"[data-workspace-id='{ssh_ws['id']}'] [role=tab]")]
        self.assertEqual(tabs, ["Files", "app.conf"])
        ui.press_button("Toggle Activity Panel")
        ui.find_tab("Logs").click()
        ui.wait_text('Failed to restore tab "gone.conf"')


if __name__ == "__main__":
    unittest.main()
