"""The server inventory through the bridge: a folder and a server made from the page and read back."""

import unittest

from k5e2e import AppTestCase, create_profile

PASSWORD = "Orchard-Lamp-42"
SERVER_KEYS = ["id", "name", "host", "port", "username", "authType", "protocol", "usePassiveMode", "folderId",
               "createdAt", "updatedAt", "keyPath", "agentForwarding", "keepAliveInterval", "jumpServerId",
               "x11Forwarding", "keyPassphraseRemembered", "color", "label", "terminalScheme", "serial"]
FOLDER_KEYS = ["id", "name", "parentId", "createdAt", "updatedAt", "color", "label", "terminalScheme"]


class Inventory(AppTestCase):
    def unlocked_app(self):
        app = self.start_app()
        create_profile(app, PASSWORD, name="inventory")
        self.assertEqual(app.refused("list_servers"), "Authentication error: Profile is locked")
        self.assertIs(app.invoke("authenticate", {"password": PASSWORD}), True)
        return app

    def make_folder_and_server(self, app):
        folder = app.invoke("create_folder", {"name": "Prod"})
        server = app.invoke("create_server", {"server": {
            "name": "web", "host": "10.0.0.7", "port": 2222, "username": "ops", "authType": "password",
            "protocol": "ssh", "password": "s3cret", "folderId": folder["id"]}})
        return folder, server

    def test_folder_and_server_made_and_read_back(self):
        app = self.unlocked_app()
        folder, server = self.make_folder_and_server(app)
        self.assertEqual(server["folderId"], folder["id"])
        self.assertIsNone(server["usePassiveMode"])
        self.assertEqual(app.invoke("list_folders"), [folder])
        self.assertEqual(app.invoke("list_servers"), [server])
        self.assertEqual(app.invoke("get_servers_in_folder", {"folderId": folder["id"], "recursive": True}),
                         [server["id"]])
        self.assertEqual(app.invoke("get_server_credentials", {"serverId": server["id"]}), {"password": "s3cret"})
        self.assertEqual(app.refused("create_folder", {"name": "Prod"}),
                         "Validation error: A folder with this name already exists in this location")

    def test_records_keep_their_key_order_in_the_page(self):
        # Looked at inside the page: the WebDriver transport does not keep key order itself.
        app = self.unlocked_app()
        folder, server = self.make_folder_and_server(app)
        keys = app.js_async(
            "Promise.all([window.__K5_BRIDGE__.invoke('get_server', { id: arguments[0] }),"
            "             window.__K5_BRIDGE__.invoke('get_folder', { id: arguments[1] })])"
            "  .then(([s, f]) => done([Object.keys(s), Object.keys(f)]));",
            server["id"], folder["id"])
        self.assertEqual(keys, [SERVER_KEYS, FOLDER_KEYS])


if __name__ == "__main__":
    unittest.main()
