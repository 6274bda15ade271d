"""Worker-K5 in the window against real sshd servers: a run on a folder (its sub-folder included, an FTP-only
server named as unreachable before the run), each host's output shown live, and the summary at the end."""

import unittest

from k5e2e import AppTestCase, create_logged_in_profile, wait_until
from k5ui import STRONG, Screen
from sshd import Sshd, add_loopback_server, unavailable_reason


@unittest.skipIf(unavailable_reason(), unavailable_reason() or "")
class Worker(AppTestCase):
    def setUp(self):
        super().setUp()
        self.servers = [Sshd() for _ in range(3)]
        for sshd in self.servers:
            self.addCleanup(sshd.close)

    def test_a_run_on_a_folder_shows_each_host_live_and_the_summary(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        fleet = app.invoke("create_folder", {"name": "fleet"})
        db = app.invoke("create_folder", {"name": "db", "parentId": fleet["id"]})
        for name, sshd, folder in [("web1", self.servers[0], fleet), ("web2", self.servers[1], fleet),
                                   ("db1", self.servers[2], db)]:
            add_loopback_server(app, sshd, name=name, folderId=folder["id"])
        add_loopback_server(app, self.servers[0], name="files", protocol="ftp", port=21, folderId=fleet["id"])

        ui = Screen(app).reload_and_log_in(profile["id"])
        ui.click("Worker-K5")
        ui.one("[data-worker-app]")
        ui.one("[data-target-folder='fleet']").click()
        wait_until(lambda: len(ui.all("[data-worker-targets] li")) == 4, what="the four targets")
        self.assertIn("cannot be reached (spoken to over ftp only, not SSH)",
                      ui.text_of(ui.one("[data-target='files']")))

        ui.type_into("#worker-text", "echo begun; sleep 3; echo ended")
        ui.click("Run on 3 hosts")
        ui.one("[data-host='web2'] td").click()
        # The first line shows while the host still runs.
        wait_until(lambda: ui.one("[data-host='web2']").get_attribute("data-state") == "running"
                   and ui.text_of(ui.one("[data-output='stdout']")) == "begun", timeout=30, what="live output")
        wait_until(lambda: "Finished" in ui.text_of(ui.one("[data-worker-summary]")), timeout=60, what="the end")
        self.assertEqual(ui.text_of(ui.one("[data-output='stdout']")), "begun\nended")
        summary = ui.text_of(ui.one("[data-worker-summary]"))
        self.assertIn("3 ok", summary)
        self.assertIn("1 unreachable", summary)
        self.assertEqual([r.get_attribute("data-state") for r in ui.all("[data-host]")],
                         ["done", "unreachable", "done", "done"])  # by name: db1, files, web1, web2
        self.assertEqual([ui.text_of(c) for c in ui.all("[data-host] [data-exit]")], ["0", "", "0", "0"])


if __name__ == "__main__":
    unittest.main()
