"""The vault on the real app: projects, notes, credentials, SSH records, API keys and commands from the window;
hostile note markup; project deletion behind the master password; logout closes the vault's workspaces."""

import unittest

from selenium.webdriver.common.by import By

from k5e2e import SharedAppTestCase, wait_until
from k5ui import STRONG, Screen, xpath_text

HOSTILE = '<img src="x" onerror="window.__hostile = 1"><p>kept</p>'


class Vault(SharedAppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.profile = cls.app.invoke("create_profile", {"displayName": "Ops", "password": STRONG, "migrateLegacy": False})

    def setUp(self):
        super().setUp()
        self.ui = Screen(self.app)
        self.ui.choose_profile(self.profile["id"])
        self.ui.unlock_profile(STRONG)
        self.ui.wait_unlocked()
        self.ui.click("Vault-K5")
        self.ui.wait_text("VaultK5 - Secure Knowledgebase")

    # --- helpers ------------------------------------------------------------------------------------------
    def js_click(self, element):
        self.app.js("arguments[0].click()", element)

    def xpath_one(self, path, what):
        return wait_until(lambda: next((e for e in self.app.driver.find_elements(By.XPATH, path) if e.is_displayed()), None),
                          what=what)

    def create_project(self, name):
        self.ui.click("Projects")  # the sidebar opens on the tab chosen last
        self.ui.click("New Project")
        self.ui.type_into("#vault-project-name", name)
        self.ui.click("Create project")
        self.ui.wait_text("Project created successfully")
        return next(p for p in self.app.invoke("list_vault_projects") if p["name"] == name)

    def open_project(self, name):
        self.ui.click("Projects")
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
        self.ui.click("New Tab")
        self.ui.menu_item(list_tab).click()
        row = self.ui.one(f"li[data-item-id='{item_id}']")
        self.js_click(row.find_element(By.CSS_SELECTOR, "button[title='Edit']"))
        self.ui.wait_text(heading)
        self.fill_item(**fields)
        self.ui.click("Save")

    def save_note(self):
        """The editor's Save sits under the notices' corner, so it is clicked where it is."""
        self.js_click(self.ui.button("Save"))

    def note_text(self, value=None):
        field = self.ui.one("textarea[aria-label='Note content']")
        return field.get_attribute("value") if value is None else field.send_keys(value)

    # --- tests --------------------------------------------------------------------------------------------
    def test_project_with_every_kind_of_item(self):
        project = self.create_project("Production")
        self.open_project("Production")
        pid = project["id"]

        # A new note saved twice is one note; the second save updates it.
        self.ui.click("New Note")
        self.ui.type_into("input[aria-label='Note title']", "  Runbook  ")
        self.note_text("step one")
        self.save_note()
        self.ui.wait_text("Note created successfully")
        self.note_text(", step two")
        self.save_note()
        self.ui.wait_text("Note updated successfully")
        [note] = self.app.invoke("list_vault_notes", {"projectId": pid})
        self.assertEqual((note["title"], note["content"], note["pinned"]), ("Runbook", "step one, step two", False))
        self.ui.button("Delete")  # the saved note can be deleted from its tab now

        # A blank title is refused and nothing is written.
        self.ui.click("New Tab")
        self.ui.menu_item("Dashboard").click()
        self.ui.click("New Note")
        self.ui.type_into("input[aria-label='Note title']", "   ")
        self.note_text("x")
        self.save_note()
        self.ui.wait_text("Please enter a note title")
        self.assertEqual(len(self.app.invoke("list_vault_notes", {"projectId": pid})), 1)

        # The other four kinds through the dashboard's dialog.
        self.ui.one("[role=tab][data-tab-id]")  # the tab bar is there
        tabs = self.ui.all("[role=tab][data-tab-id]")
        tabs[-2].click()  # the second dashboard
        self.kind_tab("Credentials")
        self.ui.click("New Credential")
        self.fill_item(name="db admin", username="root", password="hunter2", url="https://db.example")
        self.ui.click("Save")
        self.ui.wait_text("credential saved")

        self.kind_tab("SSH")
        self.ui.click("New Ssh")
        self.assertEqual(self.ui.one("#vault-item-port").get_attribute("value"), "22")
        self.fill_item(name="bastion", host="10.0.0.1", username="ops", password="pw")
        self.ui.click("Save")
        self.ui.wait_text("ssh saved")
        [ssh] = self.app.invoke("list_vault_ssh_records", {"projectId": pid})
        self.assertEqual((ssh["port"], ssh["authType"], ssh["host"], ssh["password"]), (22, "password", "10.0.0.1", "pw"))

        self.kind_tab("API Keys")
        self.ui.click("New Apikey")
        self.fill_item(name="stripe", keyValue="sk_live_1", notes="billing")
        self.ui.click("Save")
        self.ui.wait_text("apikey saved")

        self.kind_tab("Commands")
        self.ui.click("New Command")
        self.fill_item(name="disk usage", command="df -h")
        self.ui.click("Save")
        self.ui.wait_text("command saved")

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

    def test_edit_keeps_the_fields_the_dialog_does_not_show(self):
        project = self.create_project("Staging")
        pid = project["id"]
        cred = self.app.invoke("create_vault_credential", {"input": {"projectId": pid, "name": "mail", "notes": "rotate monthly"}})
        command = self.app.invoke("create_vault_command", {"input": {
            "projectId": pid, "name": "restart", "command": "systemctl restart app", "shellType": "bash",
            "osType": "linux", "riskLevel": "high", "tags": "ops,prod"}})
        self.open_project("Staging")

        self.edit_in_list("Credentials", cred["id"], "Edit Credential", name="mail relay")
        self.ui.wait_text("credential saved")
        after = self.app.invoke("get_vault_credential", {"id": cred["id"]})
        self.assertEqual((after["name"], after["notes"]), ("mail relay", "rotate monthly"))

        self.edit_in_list("Commands", command["id"], "Edit Command", command="systemctl restart app.service")
        self.ui.wait_text("command saved")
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
        self.ui.click("New Tab")
        self.ui.menu_item("Notes").click()
        self.ui.wait_text("kept")
        self.ui.one(f"li[data-note-id='{hostile['id']}']").click()
        wait_until(lambda: self.note_text() == "kept", what="the hostile note as text")
        self.ui.click("New Tab")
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

        self.ui.click("Edit project")
        self.ui.wait_text("Edit Project")
        self.ui.click("Delete")
        self.ui.type_into("#delete-project-word", "CONTINUE")
        self.ui.type_into("#delete-project-password", "Wrong123!")
        self.ui.click("Delete Project")
        wait_until(lambda: self.ui.error_text() == "Incorrect password", what="the wrong-password error")
        self.assertEqual(self.app.invoke("get_vault_project", {"id": pid})["name"], "Doomed")
        self.assertEqual(len(self.app.invoke("list_vault_notes", {"projectId": pid})), 2)

        self.ui.type_into("#delete-project-password", STRONG)
        self.ui.click("Delete Project")
        self.ui.wait_text('Project "Doomed" and 3 related items deleted')
        self.assertNotIn(pid, [p["id"] for p in self.app.invoke("list_vault_projects")])
        self.assertEqual(self.app.invoke("list_vault_notes", {"projectId": pid}), [])
        self.assertEqual(self.app.invoke("list_vault_api_keys", {"projectId": pid}), [])
        # Its workspace closed with it.
        wait_until(lambda: not self.ui.all("[aria-label='Project dashboard']"), what="the workspace to close")
        self.ui.wait_text("Select or open a project from the sidebar")

    def test_logout_closes_the_vault_workspaces(self):
        self.create_project("Kept")
        self.open_project("Kept")
        self.ui.click("Sessions")
        self.ui.one("li[data-workspace-id]")

        self.ui.shortcut("l", shift=True)
        self.ui.click("Logout")
        self.ui.wait_text("Welcome Back")
        self.ui.choose_profile(self.profile["id"])
        self.ui.unlock_profile(STRONG)
        self.ui.wait_unlocked()
        self.ui.click("Vault-K5")
        self.ui.wait_text("Select or open a project from the sidebar")
        self.ui.click("Sessions")
        self.ui.wait_text("No active sessions")


if __name__ == "__main__":
    unittest.main()
