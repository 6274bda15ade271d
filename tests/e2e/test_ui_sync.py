"""Sync in two real windows, each app with data of its own: sync is enabled on one through Settings → Sync (the
key shown once), joined on the other with that key; a server added and a vault note edited on the first are on
the second after "Sync now" on both, its server tree included; so are a host key the first trusted (into the
second's known_hosts file) and an accent colour chosen there. What a sync the page did not start takes in shows
in the open window without a reload."""

import unittest

from selenium.webdriver.support.select import Select

from k5e2e import AppSession, AppTestCase, Workspace, create_profile, wait_until
from k5ui import STRONG, Screen, start_logged_in


def add_server(app, name):
    return app.invoke("create_server", {"server": {
        "name": name, "host": f"{name}.example", "port": 22, "username": "ops", "authType": "password",
        "protocol": "ssh", "password": f"pw-{name}"}})


class TwoMachines(AppTestCase):
    def second_machine(self):
        workspace = Workspace()
        self.addCleanup(workspace.close)
        app = AppSession(workspace).wait_ready()
        self.addCleanup(app.quit)
        profile = create_profile(app, STRONG)
        for command in ("sync_status", "sync_now", "sync_disable"):
            self.assertEqual(app.refused(command), "Authentication error: Profile is locked")
        return app, Screen(app).reload_and_log_in(profile["id"]), workspace

    def open_sync_page(self, ui, folder):
        ui.click("Open settings")
        ui.click("Sync")
        ui.wait_text("One profile on every machine")
        ui.type_into("#sync-folder", folder)

    def sync_now(self, ui):
        runs = int(ui.one("[data-sync-runs]").get_attribute("data-sync-runs"))
        ui.click("Sync now")
        wait_until(lambda: int(ui.one("[data-sync-runs]").get_attribute("data-sync-runs")) > runs,
                   what="the sync to end")
        self.assertEqual([ui.text_of(e) for e in ui.all("[data-sync-error]")], [])

    def test_a_server_added_and_a_note_edited_on_one_machine_show_on_the_other(self):
        folder = str(self.workspace.root / "shared-sync")
        app_a, ui_a, _ = start_logged_in(self, Screen)
        add_server(app_a, "alpha")
        project = app_a.invoke("create_vault_project", {"input": {"name": "Ops"}})
        note = app_a.invoke("create_vault_note", {"input": {
            "projectId": project["id"], "title": "Runbook", "content": "first draft"}})

        # Trusted before sync was on: taken at enabling, being a key of one of the profile's servers.
        host_key = "alpha.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyOfAlpha+/=\n"
        (self.workspace.app_data_dir / "known_hosts").write_text(host_key)

        self.open_sync_page(ui_a, folder)
        ui_a.click("Test connection")
        ui_a.wait_text("The back-end answered and can be written")
        ui_a.click("Enable sync")
        key = ui_a.text_of(ui_a.one("[data-sync-key]"))
        self.assertRegex(key, r"^([0-9A-Z]{4}-){14}[0-9A-Z]{4}$")
        ui_a.click("I have kept it")
        ui_a.wait_gone("shown only now")
        wait_until(lambda: app_a.invoke("sync_status")["lastSyncedAt"], what="the first sync")

        app_b, ui_b, workspace_b = self.second_machine()
        self.open_sync_page(ui_b, folder)
        ui_b.type_into("#sync-join-key", key.lower().replace("-", ""))
        ui_b.click("Join")
        ui_b.wait_text("Last synced")
        wait_until(lambda: app_b.invoke("sync_status")["lastSyncedAt"], what="the joined machine's first sync")
        self.assertEqual([s["name"] for s in app_b.invoke("list_servers")], ["alpha"])

        wait_until(lambda: host_key in (workspace_b.app_data_dir / "known_hosts").read_text(),
                   what="the host key in the joined machine's known_hosts")

        ui_a.click("Appearance")
        ui_a.click("Select Teal accent color")
        wait_until(lambda: app_a.invoke("get_profile_preferences").get("accentColor") == "teal",
                   what="the accent kept in the profile")
        ui_a.click("Sync")
        add_server(app_a, "beta")
        app_a.invoke("update_vault_note", {"id": note["id"], "input": {
            "projectId": project["id"], "title": "Runbook", "content": "edited on the first machine"}})
        self.sync_now(ui_a)
        self.sync_now(ui_b)

        self.assertEqual(sorted(s["name"] for s in app_b.invoke("list_servers")), ["alpha", "beta"])
        beta = next(s for s in app_b.invoke("list_servers") if s["name"] == "beta")
        self.assertEqual(app_b.invoke("get_server_credentials", {"serverId": beta["id"]}), {"password": "pw-beta"})
        self.assertEqual(app_b.invoke("get_vault_note", {"id": note["id"]})["content"], "edited on the first machine")
        wait_until(lambda: app_b.js("return JSON.parse(localStorage.getItem('appPreferences')).accentColor") == "teal",
                   what="the accent on the second machine")
        ui_b.click("Close settings")
        ui_b.wait_text("beta")

        # A sync the page did not start (as the background one runs) shows what it took in at once, in the
        # server tree and in the vault's project list.
        add_server(app_a, "gamma")
        app_a.invoke("sync_now")
        app_b.invoke("sync_now")
        ui_b.wait_text("gamma")
        ui_b.press_button("Vault-K5")
        ui_b.press_button("Projects")
        ui_b.wait_text("Ops")
        app_a.invoke("create_vault_project", {"input": {"name": "Staging"}})
        app_a.invoke("sync_now")
        app_b.invoke("sync_now")
        ui_b.wait_text("Staging")

        # The note's replaced version is in its history on the second machine too.
        versions = app_b.invoke("sync_history", {"kind": "vault_notes", "id": note["id"]})
        self.assertEqual(len(versions), 2)
        self.assertTrue(versions[0]["fields"]["content"], "a sealed field shows only that it is set")

        # The window lists every kind that syncs, and a version as the user knows it: its fields by name, the
        # device that wrote it, nothing of the database's own.
        app_b.invoke("create_vault_credential", {"input": {"projectId": project["id"], "name": "db",
                                                           "username": "ops", "password": "s3cret"}})
        app_b.invoke("sync_now")
        ui_b.click("Open settings")
        ui_b.click("Sync")
        kinds = Select(ui_b.one("[aria-label='Kind of record']"))
        self.assertTrue({"Vault credential", "Snippet", "Worker job", "Saved layout"}
                        <= {o.text for o in kinds.options})
        kinds.select_by_visible_text("Vault note")
        wait_until(lambda: "Runbook" in [o.text for o in Select(ui_b.one("[aria-label='Record']")).options],
                   what="the note listed")
        Select(ui_b.one("[aria-label='Record']")).select_by_visible_text("Runbook")
        wait_until(lambda: len(ui_b.all("[data-sync-version]")) == 2, what="the note's two versions")
        heads = [ui_b.text_of(e) for e in ui_b.all("[data-version-head]")]
        self.assertTrue(all("by another device (" in h for h in heads), heads)
        fields = ui_b.text_of(ui_b.all("[data-version-fields]")[0])
        self.assertIn("Title\nRunbook", fields)
        self.assertIn("Text\nset (hidden)", fields)
        for column in ("project_id", "created_at", "updated_at", note["id"]):
            self.assertNotIn(column, fields)
        kinds.select_by_visible_text("Vault credential")
        wait_until(lambda: "db" in [o.text for o in Select(ui_b.one("[aria-label='Record']")).options],
                   what="the credential listed")


    def test_a_new_machine_joins_from_its_first_start(self):
        folder = str(self.workspace.root / "first-start-sync")
        app_a, _, _ = start_logged_in(self, Screen)
        add_server(app_a, "alpha")
        key = app_a.invoke("sync_enable", {"backend": {"kind": "folder", "folder": folder}})["key"]
        app_a.invoke("sync_now")

        workspace = Workspace()
        self.addCleanup(workspace.close)
        app_b = AppSession(workspace).wait_ready()
        self.addCleanup(app_b.quit)
        ui_b = Screen(app_b)
        ui_b.skip_tour_to_create_form()
        ui_b.click("Already use K5-WorkSpace on another machine? Join its sync")
        ui_b.type_into("#join-profile-name", "Laptop")
        ui_b.type_into("#join-profile-password", STRONG)
        ui_b.type_into("#join-profile-password-confirm", STRONG)
        ui_b.type_into("#sync-folder", folder)

        # A key that opens nothing there: refused, and no profile is left behind for the next try.
        other_key = app_a.invoke("sync_enable", {"backend": {"kind": "folder", "folder": folder + "-other"}})["key"]
        ui_b.type_into("#join-sync-key", other_key)
        ui_b.click("Join Sync")
        wait_until(ui_b.error_text, what="the refusal")
        self.assertIn("This sync key does not open what is stored at that back-end", ui_b.error_text())
        self.assertEqual(app_b.invoke("get_profiles"), [])

        ui_b.type_into("#join-sync-key", key)
        ui_b.click("Join Sync")
        ui_b.wait_text("alpha", timeout=60)
        self.assertEqual([s["name"] for s in app_b.invoke("list_servers")], ["alpha"])
        self.assertEqual([p["displayName"] for p in app_b.invoke("get_profiles")], ["Laptop"])


    def test_an_edit_set_aside_by_a_concurrent_one_is_named_in_the_window(self):
        folder = str(self.workspace.root / "set-aside-sync")
        app_a, _, _ = start_logged_in(self, Screen)
        server = add_server(app_a, "alpha")
        key = app_a.invoke("sync_enable", {"backend": {"kind": "folder", "folder": folder}})["key"]
        app_a.invoke("sync_now")
        app_b, ui_b, _ = self.second_machine()
        app_b.invoke("sync_join", {"backend": {"kind": "folder", "folder": folder}, "key": key})
        wait_until(lambda: app_b.invoke("sync_status")["lastSyncedAt"], what="the joined machine's first sync")

        # Both change the port before either saw the other's change: the later one wins.
        def with_port(app, port):
            fields = {k: server[k] for k in ("name", "host", "username", "authType", "protocol")}
            app.invoke("update_server", {"id": server["id"], "server": {**fields, "port": port}})
        with_port(app_a, 2201)
        with_port(app_b, 2202)
        app_a.invoke("sync_now")
        app_b.invoke("sync_now")

        ui_b.click("Open settings")
        ui_b.click("Sync")
        note = ui_b.one("[data-sync-set-aside]")
        self.assertIn("A concurrent edit was set aside in Server “alpha”", ui_b.text_of(note))
        Select(ui_b.one("[aria-label='Record']")).select_by_visible_text("alpha")
        aside = ui_b.one("[data-set-aside]")
        self.assertRegex(ui_b.text_of(aside), r"^Set aside: this device changed Port at the same time$")


if __name__ == "__main__":
    unittest.main()
