"""The vault on the real app: projects, notes, credentials, SSH records, API keys and commands from the window;
hostile note markup; project deletion behind the master password; logout closes the vault's workspaces and the
next login reopens them."""

import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from k5e2e import wait_until
from k5ui import STRONG, LoggedInTestCase, xpath_text

HOSTILE = '<img src="x" onerror="window.__hostile = 1"><p>kept</p>'


class Vault(LoggedInTestCase):
    def setUp(self):
        super().setUp()
        self.ui.press_button("Vault-K5")
        self.ui.wait_text("VaultK5 - Secure Knowledgebase")

    # --- helpers ------------------------------------------------------------------------------------------
    def js_click(self, element):
        self.app.js("arguments[0].click()", element)

    def xpath_one(self, path, what):
        return wait_until(lambda: next((e for e in self.app.driver.find_elements(By.XPATH, path) if e.is_displayed()), None),
                          what=what)

    def in_dialog(self, name):
        return self.xpath_one(f"//*[@role='dialog']//button[normalize-space(.)={xpath_text(name)}]", f"{name} in the dialog")

    def create_project(self, name):
        self.ui.press_button("Projects")  # the sidebar opens on the tab chosen last
        self.ui.press_button("New Project")
        self.ui.type_into("#vault-project-name", name)
        self.ui.press_button("Create project")
        self.ui.wait_text("Project created successfully")
        return wait_until(lambda: next((p for p in self.app.invoke("list_vault_projects") if p["name"] == name), None),
                          what=f"project {name}")

    def open_project(self, name):
        self.ui.press_button("Projects")
        row = self.xpath_one(f"//li[@data-project-id]/button[.//span[normalize-space(.)={xpath_text(name)}]]", name)
        row.click()
        self.ui.one("[aria-label='Project dashboard']")

    def kind_tab(self, label):
        path = f"//*[@aria-label='Item kinds']//button[starts-with(normalize-space(.), {xpath_text(label)})]"
        self.xpath_one(path, f"kind tab {label}").click()

    def fill_item(self, **fields):
        for key, value in fields.items():
            self.ui.type_into(f"#vault-item-{key}", value)

    def edit_in_list(self, list_tab, item_id, heading, **fields):
        """Opens the kind's list in a new tab and saves the item's dialog with the fields changed."""
        self.ui.press_button("New Tab")
        self.ui.menu_item(list_tab).click()
        row = self.ui.one(f"li[data-item-id='{item_id}']")
        self.js_click(row.find_element(By.CSS_SELECTOR, "button[title='Edit']"))
        self.ui.wait_text(heading)
        self.fill_item(**fields)
        self.ui.press_button("Save")

    def note_text(self, value=None):
        field = self.ui.one("textarea[aria-label='Note content']")
        return field.get_attribute("value") if value is None else field.send_keys(value)

    # --- tests --------------------------------------------------------------------------------------------
    def test_project_with_every_kind_of_item(self):
        project = self.create_project("Production")
        # A new project opens at once, on its dashboard.
        self.ui.one("[aria-label='Project dashboard']")
        self.assertEqual(len(self.app.js("return [...document.querySelectorAll('[aria-label=\"Project dashboard\"]')]"
                                         ".filter((e) => e.offsetParent)")), 1)
        self.open_project("Production")
        pid = project["id"]

        # A new note saved twice is one note; the second save updates it.
        self.ui.press_button("New Note")
        self.ui.type_into("input[aria-label='Note title']", "  Runbook  ")
        self.note_text("step one")
        self.ui.press_button("Save")
        self.ui.wait_text("Note created successfully")
        self.note_text(", step two")
        self.ui.press_button("Save")
        self.ui.wait_text("Note updated successfully")
        [note] = self.app.invoke("list_vault_notes", {"projectId": pid})
        self.assertEqual((note["title"], note["content"], note["pinned"]), ("Runbook", "step one, step two", False))
        self.ui.button("Delete")  # the saved note can be deleted from its tab now

        # A blank title is refused and nothing is written.
        self.ui.press_button("New Tab")
        self.ui.menu_item("Dashboard").click()
        self.ui.press_button("New Note")
        self.ui.type_into("input[aria-label='Note title']", "   ")
        self.note_text("x")
        self.ui.press_button("Save")
        self.ui.wait_text("Please enter a note title")
        self.assertEqual(len(self.app.invoke("list_vault_notes", {"projectId": pid})), 1)

        # The other four kinds through the dashboard's dialog.
        self.ui.one("[role=tab][data-tab-id]")  # the tab bar is there
        tabs = self.ui.all("[role=tab][data-tab-id]")
        tabs[-2].click()  # the second dashboard
        self.kind_tab("Credentials")
        self.ui.press_button("New Credential")
        self.fill_item(name="db admin", username="root", password="hunter2", url="https://db.example")
        self.ui.press_button("Save")
        self.ui.wait_text("Credential saved")

        self.kind_tab("SSH")
        self.ui.press_button("New SSH Record")
        self.assertEqual(self.ui.one("#vault-item-port").get_attribute("value"), "22")
        self.fill_item(name="bastion", host="10.0.0.1", username="ops", password="pw")
        self.ui.press_button("Save")
        self.ui.wait_text("SSH record saved")
        [ssh] = self.app.invoke("list_vault_ssh_records", {"projectId": pid})
        self.assertEqual((ssh["port"], ssh["authType"], ssh["host"], ssh["password"]), (22, "password", "10.0.0.1", "pw"))

        self.kind_tab("API Keys")
        self.ui.press_button("New API Key")
        self.fill_item(name="stripe", keyValue="sk_live_1", notes="billing")
        self.ui.press_button("Save")
        self.ui.wait_text("API key saved")

        self.kind_tab("Commands")
        self.ui.press_button("New Command")
        self.fill_item(name="disk usage", command="df -h")
        self.ui.press_button("Save")
        self.ui.wait_text("Command saved")

        [cred] = self.app.invoke("list_vault_credentials", {"projectId": pid})
        [key] = self.app.invoke("list_vault_api_keys", {"projectId": pid})
        [command] = self.app.invoke("list_vault_commands", {"projectId": pid})
        self.assertEqual((cred["name"], cred["username"], cred["password"], cred["url"]), ("db admin", "root", "hunter2", "https://db.example"))
        self.assertEqual((key["keyValue"], key["notes"]), ("sk_live_1", "billing"))
        self.assertEqual(command["command"], "df -h")

        # Secrets reach neither the activity log nor a notice.
        seen = self.app.js("return document.getElementById('root').textContent")
        for secret in ["hunter2", "sk_live_1"]:
            self.assertNotIn(secret, seen)

    def test_secret_fields_show_hide_and_copy_and_the_clipboard_forgets_the_secret(self):
        project = self.create_project("Keys")
        pid = project["id"]
        cred = self.app.invoke("create_vault_credential", {"input": {"projectId": pid, "name": "db", "password": "hunter2"}})
        self.app.invoke("create_vault_api_key", {"input": {"projectId": pid, "name": "stripe", "keyValue": "sk_live_9"}})
        self.open_project("Keys")
        clipboard = lambda: self.app.invoke("shell:clipboard.read_text")

        # A row copies its password without opening anything; the notice says when it goes, not what it is.
        self.ui.press_button("New Tab")
        self.ui.menu_item("Credentials").click()
        row = self.ui.one(f"li[data-item-id='{cred['id']}']")
        self.js_click(row.find_element(By.CSS_SELECTOR, "button[aria-label='Copy Password']"))
        self.ui.wait_text("Password copied to clipboard (cleared in 30 s)")
        self.assertEqual(clipboard(), "hunter2")

        # In the dialog the masked field can be shown, hidden again and copied.
        self.js_click(row.find_element(By.CSS_SELECTOR, "button[title='Edit']"))
        field = self.ui.one("#vault-item-password")
        self.assertEqual(field.get_attribute("type"), "password")
        self.ui.press_button("Show Password")
        self.assertEqual((field.get_attribute("type"), field.get_attribute("value")), ("text", "hunter2"))
        self.ui.press_button("Hide Password")
        self.assertEqual(field.get_attribute("type"), "password")
        self.ui.press_button("Cancel")

        # An API key from the dashboard's card, copied from its dialog.
        self.ui.all("[role=tab][data-tab-id]")[0].click()
        self.kind_tab("API Keys")
        self.js_click(self.xpath_one("//li[normalize-space(.)='stripe']", "the stripe card"))
        self.ui.press_button("Copy API Key Value")
        wait_until(lambda: clipboard() == "sk_live_9", what="the key on the clipboard")
        self.assertNotIn("sk_live_9", self.app.js("return document.getElementById('root').textContent"))

        # Thirty seconds on, the clipboard no longer holds it.
        wait_until(lambda: not clipboard(), timeout=45, what="the clipboard emptied")

    def test_ctrl_s_saves_a_note_and_the_dashboard_counts_it(self):
        self.create_project("Notes")
        self.open_project("Notes")
        count = lambda: self.ui.one("[data-testid=count-notes]").text
        self.assertEqual(count(), "0")
        self.ui.press_button("New Note")
        self.ui.type_into("input[aria-label='Note title']", "Runbook")
        self.note_text("step one")
        self.ui.shortcut("s")
        self.ui.wait_text("Note created successfully")
        self.ui.all("[role=tab][data-tab-id]")[0].click()
        wait_until(lambda: count() == "1", what="the count of one note")

    def test_edit_keeps_the_fields_the_dialog_does_not_show(self):
        project = self.create_project("Staging")
        pid = project["id"]
        cred = self.app.invoke("create_vault_credential", {"input": {"projectId": pid, "name": "mail", "notes": "rotate monthly"}})
        command = self.app.invoke("create_vault_command", {"input": {
            "projectId": pid, "name": "restart", "command": "systemctl restart app", "shellType": "bash",
            "osType": "linux", "riskLevel": "high", "tags": "ops,prod"}})
        self.open_project("Staging")

        self.edit_in_list("Credentials", cred["id"], "Edit Credential", name="mail relay")
        self.ui.wait_text("Credential saved")
        after = self.app.invoke("get_vault_credential", {"id": cred["id"]})
        self.assertEqual((after["name"], after["notes"]), ("mail relay", "rotate monthly"))

        self.edit_in_list("Commands", command["id"], "Edit Command", command="systemctl restart app.service")
        self.ui.wait_text("Command saved")
        after = self.app.invoke("get_vault_command", {"id": command["id"]})
        self.assertEqual(
            [after[k] for k in ["command", "shellType", "osType", "riskLevel", "tags"]],
            ["systemctl restart app.service", "bash", "linux", "high", "ops,prod"])

    def test_note_markup_is_read_as_text_and_runs_nothing(self):
        project = self.create_project("Markup")
        pid = project["id"]
        hostile = self.app.invoke("create_vault_note", {"input": {"projectId": pid, "title": "hostile", "content": HOSTILE}})
        self.app.invoke("create_vault_note", {"input": {"projectId": pid, "title": "paragraphs", "content": "<p>a</p><p>b<br>c</p>"}})
        self.open_project("Markup")

        # The dashboard shows the content as stored, as characters.
        self.ui.wait_text(HOSTILE)
        self.ui.press_button("New Tab")
        self.ui.menu_item("Notes").click()
        self.ui.wait_text("kept")
        self.ui.one(f"li[data-note-id='{hostile['id']}']").click()
        wait_until(lambda: self.note_text() == "kept", what="the hostile note as text")
        self.ui.press_button("New Tab")
        self.ui.menu_item("Notes").click()
        self.xpath_one("//li[@data-note-id][.//p[normalize-space(.)='paragraphs']]", "the paragraphs note").click()
        wait_until(lambda: self.note_text() == "a\nb\nc", what="one line per paragraph")

        self.assertIsNone(self.app.js("return window.__hostile"))
        self.assertEqual(self.app.js("return document.querySelectorAll('img[src=x]').length"), 0)

    def test_project_deletion_needs_the_master_password_and_takes_the_items(self):
        project = self.create_project("Doomed")
        pid = project["id"]
        for i in range(2):
            self.app.invoke("create_vault_note", {"input": {"projectId": pid, "title": f"n{i}"}})
        self.app.invoke("create_vault_api_key", {"input": {"projectId": pid, "name": "k", "keyValue": "v"}})
        self.open_project("Doomed")

        self.ui.press_button("Edit project")
        self.ui.wait_text("Edit Project")
        self.ui.press_button("Delete")
        self.ui.type_into("#delete-project-word", "CONTINUE")
        self.ui.type_into("#delete-project-password", "Wrong123!")
        self.ui.press_button("Delete Project")
        wait_until(lambda: self.ui.error_text() == "Incorrect password", what="the wrong-password error")
        self.assertEqual(self.app.invoke("get_vault_project", {"id": pid})["name"], "Doomed")
        self.assertEqual(len(self.app.invoke("list_vault_notes", {"projectId": pid})), 2)

        self.ui.type_into("#delete-project-password", STRONG)
        self.ui.press_button("Delete Project")
        self.ui.wait_text('Project "Doomed" and 3 related items deleted')
        self.assertNotIn(pid, [p["id"] for p in self.app.invoke("list_vault_projects")])
        self.assertEqual(self.app.invoke("list_vault_notes", {"projectId": pid}), [])
        self.assertEqual(self.app.invoke("list_vault_api_keys", {"projectId": pid}), [])
        # Its workspace closed with it.
        wait_until(lambda: not self.ui.all("[aria-label='Project dashboard']"), what="the workspace to close")
        self.ui.wait_text("Select or open a project from the sidebar")

    def test_workspaces_tabs_and_unsaved_changes(self):
        for name in ["Alpha", "Beta"]:
            self.create_project(name)
            self.open_project(name)
        def active():
            self.ui.press_button("Sessions")
            return self.app.js("return document.querySelector('li[data-workspace-id] [aria-current=true]')?.textContent")
        wait_until(lambda: "Beta" in (active() or ""), what="Beta active")
        # Opening an open project only switches to it.
        self.open_project("Alpha")
        wait_until(lambda: "Alpha" in (active() or ""), what="Alpha active")
        self.assertEqual(len(self.ui.all("li[data-workspace-id]")), 2)
        self.ui.shortcut(Keys.TAB)
        wait_until(lambda: "Beta" in (active() or ""), what="Ctrl+Tab to Beta")

        # A modified note keeps its workspace open.
        self.ui.press_button("New Note")
        self.ui.type_into("input[aria-label='Note title']", "Draft")
        self.xpath_one("//button[@role='tab'][normalize-space(.)='Draft •']", "the modified mark")
        self.ui.shortcut("w")
        self.ui.wait_text("Close Workspace?")
        self.ui.wait_text('close the workspace "Beta"? This will close 2 open tabs.')
        self.in_dialog("Close Workspace").click()
        self.ui.wait_text("You have 1 unsaved change(s)")
        self.assertEqual(len(self.ui.all("li[data-workspace-id]")), 2)

        # Closing the tab asks; Save saves through the editor and closes it.
        self.js_click(self.app.driver.find_element(By.CSS_SELECTOR, "button[aria-label='Close tab Draft']"))  # shown on hover
        self.ui.wait_text('Do you want to save changes to "Draft"?')
        self.in_dialog("Save").click()
        self.ui.wait_text("Changes saved")
        beta = next(p for p in self.app.invoke("list_vault_projects") if p["name"] == "Beta")
        self.assertEqual([n["title"] for n in self.app.invoke("list_vault_notes", {"projectId": beta["id"]})], ["Draft"])
        wait_until(lambda: not self.ui.all("button[aria-label='Close tab Draft']"), what="the tab to close")

        # Now the workspace closes; no other one becomes active.
        self.ui.press_button("Close Workspace")
        self.in_dialog("Close Workspace").click()
        wait_until(lambda: len(self.ui.all("li[data-workspace-id]")) == 1, what="Beta closed")
        self.assertIsNone(active())

    def test_unsaved_note_text_survives_leaving_the_vault(self):
        project = self.create_project("Drafts")
        note = self.app.invoke("create_vault_note", {"input": {"projectId": project["id"], "title": "plan", "content": "v1"}})
        self.open_project("Drafts")
        self.ui.one(f"li[data-item-id='{note['id']}']").click()
        wait_until(lambda: self.note_text() == "v1", what="the note")
        self.note_text(" and v2")

        self.ui.press_button("ConnectK5")
        wait_until(lambda: not self.ui.all("textarea[aria-label='Note content']"), what="the vault to go")
        self.ui.press_button("Vault-K5")
        wait_until(lambda: self.note_text() == "v1 and v2", what="the unsaved text back")
        self.xpath_one("//button[@role='tab'][normalize-space(.)='plan •']", "the modified mark")
        self.ui.press_button("Save")
        self.ui.wait_text("Note updated successfully")
        self.assertEqual(self.app.invoke("get_vault_note", {"id": note["id"]})["content"], "v1 and v2")
        self.xpath_one("//button[@role='tab'][normalize-space(.)='plan']", "the mark gone")

    def test_sidebar_width_stays_between_280_and_600(self):
        sidebar = self.ui.one("aside[aria-label='Vault sidebar']")
        width = lambda: self.app.js("return arguments[0].getBoundingClientRect().width", sidebar)
        self.assertEqual(width(), 320)
        for target, low, high in [(450, 450, 450), (900, 280, 600), (120, 280, 600), (300, 300, 300)]:
            handle = self.ui.one("[data-testid=vault-sidebar-resize]")
            start = self.app.js("const r = arguments[0].getBoundingClientRect(); return r.left + r.width / 2", handle)
            ActionChains(self.app.driver).click_and_hold(handle).move_by_offset(round(target - start), 0).release().perform()
            with self.subTest(target=target):
                self.assertTrue(low <= width() <= high, width())

    def test_logout_closes_the_vault_workspaces_and_the_next_login_reopens_them(self):
        self.create_project("Kept")
        self.open_project("Kept")
        self.ui.press_button("Sessions")
        self.ui.one("li[data-workspace-id]")
        wait_until(lambda: "Kept" in (self.app.js("return localStorage.getItem('connextk5_workspaces')") or ""),
                   what="the vault in the workspace snapshot")

        self.ui.shortcut("l", shift=True)
        self.ui.press_button("Logout")
        self.ui.wait_text("Welcome Back")
        self.assertEqual(self.ui.all("li[data-workspace-id]"), [])
        self.ui.log_in(self.profile["id"])
        self.ui.press_button("Vault-K5")
        self.ui.press_button("Sessions")
        self.ui.one("li[data-workspace-id]")
        self.ui.one("[aria-label='Project dashboard']")


if __name__ == "__main__":
    unittest.main()
