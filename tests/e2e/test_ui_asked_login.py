"""What a login needs and the profile does not hold is asked in the window: a password not saved (as after an
import) for a terminal and a Worker-K5 run, kept only when "Remember" is ticked, and asked on each hop of a
jump chain; a host never seen asks its host-key question once, however it was clicked; an ssh:// address given
at start-up opens the saved server it names; quick connect has a field of its own."""

import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from k5e2e import create_logged_in_profile, wait_until
from k5ui import STRONG, saved_workspaces, start_logged_in
from sshd import PASSWORD as SSH_PASSWORD, USER as SSH_USER, Sshd, SshdTestCase, add_loopback_server, make_key, user_home
from tcp_peers import SilentServer
from test_ui_connect import Connect


class AskedLogin(SshdTestCase):
    def save_server(self, app, name, sshd, **fields):
        """Saves `sshd` as a password server with no password; its host key is not trusted."""
        return app.invoke("create_server", {"server": {
            "name": name, "host": "127.0.0.1", "port": sshd.port, "username": SSH_USER, "authType": "password",
            "protocol": "ssh", **fields}})

    def save_without_password(self, app, name, sshd, **fields):
        sshd.trust_in(self.workspace)
        return self.save_server(app, name, sshd, **fields)

    def answer_password(self, ui, server_name, remember=False):
        ui.wait_text(f"{server_name} asks:", timeout=30)
        self.assertEqual(ui.text_of(ui.one("label[for='auth-prompt-0']")), f"{SSH_USER}@127.0.0.1's password:")
        box = ui.one("#auth-prompt-remember")
        self.assertFalse(box.is_selected())  # unticked until the user ticks it
        ui.type_into("#auth-prompt-0", SSH_PASSWORD)
        if remember:
            box.click()
        ui.click("Continue")
        ui.wait_gone(f"{server_name} asks:")

    def saved_password(self, app, server_id):
        return app.invoke("get_server_credentials", {"serverId": server_id}).get("password")

    def test_a_password_not_saved_is_asked_and_kept_only_when_ticked(self):
        app, ui, profile = start_logged_in(self, Connect)
        server = self.save_without_password(app, "imported", self.sshd, password="")  # saved empty: none
        ui.reload_and_log_in(profile["id"])

        ui.tree_row("imported").click()
        self.answer_password(ui, "imported")
        ui.wait_text("Choose what you'd like to open", timeout=30)
        ui.click("Terminal")
        ui.type_in_terminal("echo asked-$((40+2))\n")
        ui.wait_terminal("asked-42")
        self.assertFalse(self.saved_password(app, server["id"]))

        # A Worker-K5 run connects on its own: asked again, and this time kept.
        run = app.invoke("worker_run_start", {"request": {"targets": {"serverIds": [server["id"]]},
                                                          "text": "echo worked"}})
        self.answer_password(ui, "imported", remember=True)
        status = wait_until(lambda: (s := app.invoke("worker_run_status", {"runId": run["runId"]}))["finishedAt"]
                            and s, timeout=60, what="the run's end")
        self.assertEqual(status["summary"]["ok"], 1, status)
        self.assertEqual(self.saved_password(app, server["id"]), SSH_PASSWORD)

        # Saved now, nothing is asked.
        app.invoke("ssh_connect", {"serverId": server["id"]})
        self.assertFalse(ui.all("#auth-prompt-0"))

    def test_the_servers_of_a_folder_get_one_login_method_at_once(self):
        home = user_home(self)
        self.sshd.authorize(f"{make_key(home / '.ssh' / 'id_ed25519')}.pub")
        app, ui, profile = start_logged_in(self, Connect, HOME=str(home))
        folder = app.invoke("create_folder", {"name": "Imported"})
        inside = [self.save_without_password(app, name, self.sshd, folderId=folder["id"]) for name in ("a1", "a2")]
        outside = self.save_without_password(app, "elsewhere", self.sshd)
        ui.reload_and_log_in(profile["id"])

        app.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 80, clientY: 80}))",
               ui.tree_row("Imported"))
        ui.menu_item("Login Method...").click()
        ui.wait_text("Login Method for Imported")
        offered = ui.text_of(ui.one("ul[aria-label='Servers']"))
        self.assertIn("a1", offered)
        self.assertNotIn("elsewhere", offered)  # only the folder's servers are offered
        ui.driver.find_element(By.XPATH, "//label[normalize-space(.)='Key File']/input[@name='bulk-auth']").click()
        # The key file offered is the user's own.
        key = wait_until(lambda: ui.one("#bulk-key-path").get_attribute("value"), what="the key file offered")
        self.assertTrue(key.endswith("/.ssh/id_ed25519"), key)
        ui.click("Apply to 2 Servers")
        ui.wait_gone("Login Method for Imported")
        for server in inside:
            saved = app.invoke("get_server", {"id": server["id"]})
            self.assertEqual((saved["authType"], saved["keyPath"]), ("keyFile", key))
        self.assertEqual(app.invoke("get_server", {"id": outside["id"]})["authType"], "password")

        # The key logs in: nothing is asked.
        ui.tree_row("Imported").click()
        ui.tree_row("a2").click()
        ui.wait_text("Choose what you'd like to open", timeout=30)
        ui.click("Terminal")
        ui.type_in_terminal("echo keyed-$((40+2))\n")
        ui.wait_terminal("keyed-42")
        self.assertFalse(ui.all("#auth-prompt-0"))

    def test_each_hop_of_a_jump_chain_asks_in_turn(self):
        target = Sshd()
        self.addCleanup(target.close)
        app, ui, profile = start_logged_in(self, Connect)
        jump = self.save_without_password(app, "bastion", self.sshd)
        self.save_without_password(app, "inner", target, jumpServerId=jump["id"])
        ui.reload_and_log_in(profile["id"])

        ui.tree_row("inner").click()
        self.answer_password(ui, "bastion")
        self.answer_password(ui, "inner")
        ui.wait_text("Choose what you'd like to open", timeout=30)

    def test_a_question_that_pops_up_is_not_answered_by_the_click_that_brought_it(self):
        fresh, other = Sshd(), Sshd()
        self.addCleanup(fresh.close)
        self.addCleanup(other.close)
        app, ui, profile = start_logged_in(self, Connect)
        for name, sshd in [("fresh", fresh), ("other", other)]:
            self.save_server(app, name, sshd, password=SSH_PASSWORD)  # neither host was ever seen
        ui.reload_and_log_in(profile["id"])

        # The second click of a slow double click lands where the row was, now the question's backdrop.
        box = ui.tree_row("fresh").rect
        x, y = int(box["x"] + box["width"] / 2), int(box["y"] + box["height"] / 2)
        ui.tree_row("fresh").click()
        ui.one("[data-host-key-question]", timeout=30)
        clicks = ActionBuilder(ui.driver)
        clicks.pointer_action.move_to_location(x, y).click()
        clicks.perform()
        self.assertTrue(ui.all("[data-host-key-question]"))
        ui.click("Trust and connect")
        ui.wait_text("Choose what you'd like to open", timeout=30)

        # A quick double click asks once, and its answer opens a terminal, the default of a double click.
        ui.show_servers()
        ActionChains(ui.driver).double_click(ui.tree_row("other")).perform()
        ui.one("[data-host-key-question]", timeout=30)
        ui.click("Trust and connect")
        wait_until(lambda: not ui.all("[data-host-key-question]"), what="no second question")
        ui.type_in_terminal("echo double-$((40+2))\n")
        ui.wait_terminal("double-42")
        tabs = lambda: len(ui.all("[role=tab][data-tab-id]"))
        self.assertEqual(tabs(), 1)
        self.assertNotIn("was not trusted", ui.driver.page_source)

        # With the preference set to the choice, a double click leaves it to the user.
        ui.click("Open settings")
        ui.click("Connections")
        Select(ui.one("#pref-double-click")).select_by_value("chooser")
        ui.click("Save")
        ui.show_servers()
        ActionChains(ui.driver).double_click(ui.tree_row("fresh")).perform()
        ui.wait_text("Choose what you'd like to open", timeout=30)
        ui.show_servers()
        self.assertEqual(tabs(), 1)  # still only the other server's terminal

    def test_an_address_given_at_start_up_opens_the_saved_server(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        add_loopback_server(app, self.sshd, name="web1")
        self.session.close_app()

        address = f"ssh://{SSH_USER}@127.0.0.1:{self.sshd.port}"
        app = self.start_app(app_args=[address], SSH_AUTH_SOCK="")
        ui = Connect(app).log_in(profile["id"])
        ui.workspace_tab("web1")
        ui.type_in_terminal("echo started-$((40+2))\n")
        ui.wait_terminal("started-42")
        self.assertNotIn("no SSH agent", ui.driver.page_source)

    def test_quick_connect_has_a_field_of_its_own(self):
        unsaved = Sshd()
        self.addCleanup(unsaved.close)
        unsaved.trust_in(self.workspace)
        app, ui, profile = start_logged_in(self, Connect)
        add_loopback_server(app, self.sshd, name="web1")
        ui.reload_and_log_in(profile["id"])

        # A saved server's address opens it with its own login.
        ui.type_into("#quick-connect-field", f"{SSH_USER}@127.0.0.1:{self.sshd.port}")
        ui.press(Keys.ENTER)
        ui.workspace_tab("web1")
        ui.type_in_terminal("echo saved-$((40+2))\n")
        ui.wait_terminal("saved-42")
        self.assertEqual(ui.one("#quick-connect-field").get_attribute("value"), "")

        # Another opens the quick-connect form, filled in.
        ui.type_into("#quick-connect-field", f"{SSH_USER}@127.0.0.1:{unsaved.port}")
        ui.press(Keys.ENTER)
        self.assertEqual(ui.one("#quick-connect-target").get_attribute("value"),
                         f"{SSH_USER}@127.0.0.1:{unsaved.port}")
        ui.type_into("#quick-connect-password", SSH_PASSWORD)
        ui.click("Connect")
        ui.workspace_tab(f"{SSH_USER}@127.0.0.1:{unsaved.port}")
        ui.type_in_terminal("echo quick-$((40+2))\n")
        ui.wait_terminal("quick-42")

    def test_after_logout_and_login_a_workspace_that_had_failed_asks_nothing_one_still_connecting_comes_back(self):
        fresh = Sshd()
        self.addCleanup(fresh.close)
        silent = SilentServer()
        self.addCleanup(silent.close)
        app, ui, profile = start_logged_in(self, Connect)
        self.save_server(app, "fresh", fresh, password=SSH_PASSWORD)
        self.save_server(app, "silent", fresh, password=SSH_PASSWORD, port=silent.port)
        ui.reload_and_log_in(profile["id"])
        ui.tree_row("fresh").click()
        ui.one("[data-host-key-question]", timeout=30)
        ui.click("Cancel")
        ui.wait_text("Could not connect to fresh")
        ui.show_servers()
        ui.tree_row("silent").click()
        ui.wait_text("Connecting to silent...")
        states = lambda: {ws["serverName"]: ws.get("connection")
                          for ws in (saved_workspaces(app) or {}).get("workspaces", [])}
        wait_until(lambda: states() == {"fresh": "failed", "silent": "connecting"}, what="both workspaces saved")

        ui.shortcut("l", shift=True)
        ui.press_button("Logout")
        ui.wait_text("Welcome Back")
        ui.log_in(profile["id"])
        ui.press_button("Toggle Activity Panel")
        ui.find_tab("Logs").click()
        ui.wait_text("Workspace for fresh had failed to connect, not reconnected")
        ui.press_button("Toggle Activity Panel")
        ui.find_tab("Sessions").click()
        wait_until(lambda: app.js("return document.querySelectorAll('[data-session-workspace]').length") == 1,
                   what="only the workspace still connecting listed")
        ui.one("[data-session-workspace]").click()
        ui.wait_text("Connecting to silent...")
        self.assertFalse(ui.all("[data-host-key-question]"))


if __name__ == "__main__":
    unittest.main()
