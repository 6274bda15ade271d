"""The page's own words and small manners on the real app: a table of texts that once read wrong, held against
the screens that show them; dialogs that start on their safe answer; Escape closing the activity panel; project
icons drawn from the bundled icon set rather than emoji a bare desktop cannot show."""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from k5e2e import wait_until
from k5ui import LoggedInTestCase, xpath_text


class Wording(LoggedInTestCase):
    def tab(self, label):
        self.app.js("arguments[0].click()", self.ui.find_tab(label))

    def page_text(self):
        """What the page says: its text, and the placeholders of its fields."""
        return self.app.js("return document.body.innerText + '\\n' + [...document.querySelectorAll('[placeholder]')]"
                           ".map((e) => e.placeholder).join('\\n')")

    def open_project(self, name):
        self.ui.press_button("Vault-K5")
        self.ui.press_button("Projects")
        row = f"//li[@data-project-id]/button[.//span[normalize-space(.)={xpath_text(name)}]]"
        wait_until(lambda: self.app.driver.find_elements(By.XPATH, row), what=name)[0].click()
        self.ui.one("[aria-label='Project dashboard']")

    def server_form_for_ftp(self):
        self.ui.press_button("ConnectK5")
        self.ui.press_button("Server")
        Select(self.ui.one("#server-protocol")).select_by_value("ftp")

    def new_project(self, **fields):
        """A project made through the core, then a page that has loaded it."""
        project = self.app.invoke("create_vault_project", {"input": fields})
        self.ui.reload_and_log_in(self.profile["id"])
        return project

    def test_wording_rows_against_the_page(self):
        self.new_project(name="Words")
        # (what the row is about, how to reach the screen, the words it shows, the words it once showed)
        rows = [
            ("an SSH record kind", lambda: (self.open_project("Words"), self.tab("SSH")),
             ["New SSH Record", "No SSH records yet", "Filter SSH records..."], ["New Ssh", "0 ssh"]),
            ("an API key kind", lambda: self.tab("API Keys"), ["New API Key", "No API keys yet"], ["New Apikey"]),
            ("the server search on Linux", lambda: self.ui.press_button("ConnectK5"), ["Search servers... (Ctrl+K)"], ["⌘"]),
            ("an FTP server's form", self.server_form_for_ftp, ["Configure FTP connection settings"],
             ["Configure SSH connection settings"]),
            ("sealing an archive", lambda: (self.ui.press(Keys.ESCAPE), self.ui.press_button("Arkseal-K5")),
             ["Source Files & Folders", "Proceed Encryption"], ["Security Code", "security code"]),
            ("opening an archive", lambda: self.tab("Decrypt"), ["Recovery Key", "Enter recovery key"],
             ["Security Code", "security code"]),
        ]
        for what, reach, shown, gone in rows:
            with self.subTest(what):
                reach()
                for text in shown:
                    wait_until(lambda: text in self.page_text(), what=f"{text!r} for {what}")
                text = self.page_text()
                for old in gone:
                    self.assertNotIn(old, text)

    def test_dialogs_start_on_their_safe_answer_and_escape_closes_the_activity_panel(self):
        # The activity panel: Escape closes it as its close button does.
        self.ui.press_button("Toggle Activity Panel")
        self.ui.one("section[aria-label='Activity Panel']")
        self.ui.press(Keys.ESCAPE)
        wait_until(lambda: not self.ui.all("section[aria-label='Activity Panel']"), what="the panel closed")

        # A confirmation that destroys something starts on Cancel, so Enter keeps the data.
        project = self.new_project(name="Keep me", icon="🐳")
        self.open_project("Keep me")
        self.tab("Commands")
        self.ui.press_button("New Command")
        self.ui.type_into("#vault-item-name", "uptime")
        self.ui.type_into("#vault-item-command", "uptime")
        self.ui.press_button("Save")
        self.ui.wait_text("Command saved")
        self.ui.press_button("New Tab")
        self.ui.menu_item("Commands").click()
        row = self.ui.one("li[data-item-id]")
        self.app.js("arguments[0].click()", row.find_element(By.CSS_SELECTOR, "button[title='Delete']"))
        self.ui.wait_text("Delete command?")
        # The dialog moves the focus to its safe answer once it is shown, a moment after its text.
        wait_until(lambda: self.app.js("return document.activeElement.textContent") == "Cancel",
                   what="the focus on Cancel")
        self.ui.press(Keys.ENTER)
        self.ui.wait_gone("Delete command?")
        self.assertEqual(len(self.app.invoke("list_vault_commands", {"projectId": project["id"]})), 1)

        # The project's icon is a drawing, never an emoji a desktop without an emoji font shows as a box.
        self.ui.press_button("Projects")
        [tile] = wait_until(lambda: self.ui.all(f"li[data-project-id='{project['id']}'] svg[data-icon]"), what="the icon")
        self.assertEqual(tile.get_attribute("data-icon"), "🐳")
        self.assertNotIn("🐳", self.page_text())


if __name__ == "__main__":
    unittest.main()
