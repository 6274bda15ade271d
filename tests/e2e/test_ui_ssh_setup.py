"""The user's own SSH set-up in the window: hosts imported from ~/.ssh/config into a folder (once), and a key
file whose passphrase is asked for, refused when wrong and remembered in the profile when the user says so."""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from k5e2e import wait_until
from k5ui import start_logged_in, xpath_text
from sshd import USER as SSH_USER, SshdTestCase, make_key, user_home
from test_ui_connect import Connect


class SshSetup(Connect):
    def config_rows(self):
        """The import dialog's rows once read: alias -> the row's cells' texts."""
        rows = wait_until(lambda: self.all("table[aria-label='SSH config hosts'] tbody tr"), what="the config hosts")
        return {r.get_attribute("data-host"): [self.text_of(td) for td in r.find_elements(By.TAG_NAME, "td")][1:]
                for r in rows}

    def choose_auth(self, label):
        path = f"//div[@role='radiogroup']//label[normalize-space(.)={xpath_text(label)}]/input"
        self.driver.find_element(By.XPATH, path).click()

    def add_key_file_server(self, name, port, key_file):
        """Adds a server through the form that logs in with the key file the form proposes, which must be
        `key_file`."""
        self.fill_server_address(name, port)
        self.choose_auth("Key File")
        wait_until(lambda: self.one("#server-key-path").get_attribute("value") == str(key_file),
                   what="the usual key file proposed")
        self.click("Create Server")
        self.wait_gone("Add New Server")


def ssh_config(**ports):
    """A config with two hosts, a wildcard that gives both their user and keep-alive, and a ProxyJump."""
    return f"""# The lab, reached through its bastion
Host bastion
    HostName 127.0.0.1
    Port {ports['bastion']}
    IdentityFile ~/.ssh/id_ed25519

Host inner
    hostname = 127.0.0.1
    PORT {ports['inner']}
    ProxyJump bastion

Host *.lab.example
    Port 2222

Host *
    User {SSH_USER}
    ServerAliveInterval 20
"""


class ImportAndPassphrase(SshdTestCase):
    def test_config_hosts_are_imported_into_a_folder_and_a_second_import_adds_no_duplicates(self):
        home = user_home(self)
        config = home / ".ssh" / "config"
        config.write_text(ssh_config(bastion=self.sshd.port, inner=2201))
        app, ui, _ = start_logged_in(self, SshSetup, HOME=str(home))
        ui.add_folder("Lab")
        lab = next(f for f in app.invoke("list_folders") if f["name"] == "Lab")

        ui.click("Import from SSH Config")
        ui.wait_text(str(config))
        # The wildcard entries are no hosts; each host shows what the file (with the wildcard's values) says.
        rows = ui.config_rows()
        self.assertEqual(list(rows), ["bastion", "inner"])
        self.assertEqual(rows["bastion"], ["bastion", "127.0.0.1", SSH_USER, str(self.sshd.port),
                                           str(home / ".ssh" / "id_ed25519"), ""])
        self.assertEqual(rows["inner"], ["inner", "127.0.0.1", SSH_USER, "2201", "agent", "bastion"])
        Select(ui.one("#ssh-config-folder")).select_by_visible_text("Lab")
        ui.click("Import (2)")
        ui.toast("Imported 2 servers")
        ui.wait_gone("Import from SSH Config")
        ui.tree_row("Lab").click()
        ui.tree_row("inner")

        servers = {s["name"]: s for s in app.invoke("list_servers")}
        self.assertEqual(sorted(servers), ["bastion", "inner"])
        bastion, inner = servers["bastion"], servers["inner"]
        for s in servers.values():
            self.assertEqual((s["folderId"], s["username"], s["keepAliveInterval"], s["agentForwarding"]),
                             (lab["id"], SSH_USER, 20, False))
        self.assertEqual((bastion["authType"], bastion["keyPath"], bastion["jumpServerId"]),
                         ("keyFile", str(home / ".ssh" / "id_ed25519"), None))
        self.assertEqual((inner["authType"], inner["port"], inner["jumpServerId"]), ("agent", 2201, bastion["id"]))

        # A host added to the file later: only it is offered and imported, through the bastion already saved.
        with open(config, "a") as f:
            f.write("\nHost db\n    HostName 127.0.0.1\n    Port 2202\n    ProxyJump bastion\n"
                    "Host tunnel\n    ProxyCommand nc %h %p\n")
        ui.click("Import from SSH Config")
        rows = ui.config_rows()
        self.assertEqual(list(rows), ["bastion", "inner", "db", "tunnel"])
        # A saved host says which server it is; one that needs a ProxyCommand says why it is not offered.
        self.assertEqual(rows["bastion"][0].split(), ["bastion(saved)", "same", "address,", "port,", "user,", "key",
                                                      "and", "route", "as", "“bastion”"])
        self.assertIn("Not imported: it connects through ProxyCommand \"nc %h %p\"", rows["tunnel"][0])
        boxes = {alias: ui.one(f"input[aria-label='Import {alias}']") for alias in rows}
        self.assertEqual([(b.is_enabled(), b.is_selected()) for b in boxes.values()],
                         [(False, False), (False, False), (True, True), (False, False)])
        Select(ui.one("#ssh-config-folder")).select_by_visible_text("Lab")
        ui.click("Import (1)")
        ui.toast("Imported 1 server")
        servers = {s["name"]: s for s in app.invoke("list_servers")}
        self.assertEqual(sorted(servers), ["bastion", "db", "inner"])
        self.assertEqual(servers["db"]["jumpServerId"], bastion["id"])
        # Asked for every host again, the core saves none twice.
        again = app.invoke("ssh_config_import", {"aliases": ["bastion", "inner", "db"], "folderId": lab["id"]})
        self.assertEqual((again["imported"], again["skipped"]), ([], ["bastion", "inner", "db"]))
        self.assertEqual(len(app.invoke("list_servers")), 3)

    def test_a_key_file_passphrase_is_asked_refused_when_wrong_and_remembered_when_asked(self):
        home = user_home(self)
        key = make_key(home / ".ssh" / "id_ed25519", passphrase="correct horse")
        self.sshd.authorize(f"{key}.pub")
        app, ui, profile = start_logged_in(self, SshSetup, HOME=str(home))
        ui.add_key_file_server("keyed", self.sshd.port, key)

        # Opening the server asks for the passphrase; without it the workspace says which key stayed locked.
        ui.tree_row("keyed").click()
        ui.wait_text("Key Passphrase")
        ui.wait_text(f"Enter the passphrase of {key}")
        ui.click("Cancel")
        ui.wait_text("Could not connect to keyed")
        ui.wait_text(f"The key file {key} stays locked: its passphrase was not given")
        # Again, and a wrong passphrase is refused in the dialog.
        ui.click("Retry")
        ui.wait_text("Key Passphrase")
        ui.type_into("#key-passphrase", "wrong horse")
        ui.click("Unlock Key")
        ui.wait_text("That passphrase does not open the key.")
        ui.type_into("#key-passphrase", "correct horse")
        ui.one("#key-passphrase-remember").click()
        ui.click("Unlock Key")
        ui.wait_gone("Key Passphrase")
        ui.wait_text("Choose what you'd like to open")
        ui.click("Terminal")
        ui.type_in_terminal("echo keyed-$((40+2))\n")
        ui.wait_terminal("keyed-42")
        [server] = app.invoke("list_servers")
        self.assertTrue(server["keyPassphraseRemembered"])

        # After a restart the profile still has it: the restored terminal and a new one connect asking nothing.
        wait_until(lambda: app.js("return JSON.parse(localStorage.getItem('connextk5_workspaces'))"
                                  "?.workspaces?.[0]?.tabs?.length") == 1, what="the workspace saved")
        self.session.close_app()
        app = self.start_app(HOME=str(home))
        ui = SshSetup(app).reload_and_log_in(profile["id"])
        ui.type_in_terminal("echo again-$((40+2))\n")
        ui.wait_terminal("again-42")
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("keyed (2)")
        ui.type_in_terminal("echo new-$((40+2))\n")
        ui.wait_terminal("new-42")
        self.assertFalse(ui.shows("Key Passphrase"))

if __name__ == "__main__":
    unittest.main()
