"""Worker-K5 in the window against real sshd servers: a run on a folder (its sub-folder included, an FTP-only
server named as unreachable before the run), each host's output shown live, and the summary at the end; a run
saved as a job, scheduled, paused, run now, edited and deleted; the history searched, a run's hosts opened,
exported as JSON and CSV, and a host's answer taken to the editor, the clipboard and a terminal on it."""

import csv
import io
import json
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.support.select import Select

from k5e2e import AppTestCase, create_logged_in_profile, needs_peer, wait_until
from k5ui import STRONG, Screen, saved_workspaces
from sshd import Sshd, add_loopback_server, unavailable_reason


@needs_peer(unavailable_reason())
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


    def test_a_run_saved_as_a_job_then_found_in_the_history(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        fleet = app.invoke("create_folder", {"name": "fleet"})
        for name, sshd in [("web1", self.servers[0]), ("web2", self.servers[1])]:
            add_loopback_server(app, sshd, name=name, folderId=fleet["id"])
        ui = Screen(app).reload_and_log_in(profile["id"])
        ui.click("Worker-K5")
        ui.one("[data-target-folder='fleet']").click()
        ui.type_into("#worker-text", "echo answer-$((6*7)); echo careful >&2")

        # Saved with a schedule, paused, then run by hand.
        ui.click("Save as job…")
        ui.type_into("#worker-job-name", "answer check")
        Select(ui.one("#worker-job-schedule")).select_by_visible_text("Every N minutes")
        ui.set_number("[aria-label='Minutes between runs']", 5)
        ui.click("Save job")
        ui.toast('Job "answer check" saved')
        row = ui.one("[data-job='answer check']")
        self.assertIn("Every 5 minutes", ui.text_of(row.find_element("css selector", "[data-job-schedule]")))
        ui.one("[aria-label='Schedule of answer check on']").click()
        wait_until(lambda: app.invoke("worker_job_list")[0]["enabled"] is False, what="the schedule paused")
        self.assertEqual(app.invoke("worker_job_list")[0]["schedule"], "every 5")
        # Run now asks as the Run tab does past the set number of hosts; cancelled, nothing runs.
        app.js("localStorage.setItem('workerConfirmAbove', '1')")
        ui.click("Run answer check now")
        self.assertIn("This runs on 2 hosts at once", ui.text_of(ui.one("[role=dialog]")))
        ui.click("Cancel")
        wait_until(lambda: not ui.all("[role=dialog]"), what="the question closed")
        self.assertEqual(app.invoke("worker_history_list"), [])
        ui.click("Run answer check now")
        ui.one("[role=dialog]").find_element("xpath", ".//button[normalize-space(.)='Run']").click()
        wait_until(lambda: "Finished" in ui.text_of(ui.one("[data-worker-jobs] [data-worker-summary]")), timeout=60,
                   what="the job's run")
        self.assertIn("2 ok", ui.text_of(ui.one("[data-worker-jobs] [data-worker-summary]")))

        # Edited in the Run tab and saved back over the same job.
        ui.click("Edit answer check")
        ui.one("[data-editing-job='answer check']")
        ui.type_into("#worker-text", "echo answer-$((6*7)); echo edited")
        ui.click("Save job…")
        self.assertEqual(ui.one("#worker-job-name").get_attribute("value"), "answer check")
        ui.click("Save job")
        wait_until(lambda: "edited" in app.invoke("worker_job_list")[0]["request"]["text"], what="the edit saved")
        self.assertEqual(len(app.invoke("worker_job_list")), 1)

        # The history: searched by output, a host's answer, exports.
        ui.find_tab("History").click()
        ui.type_into("[aria-label='Search the history']", "ANSWER-42")
        ui.one("[data-history-run='answer check']").click()
        ui.one("[data-worker-history] [data-host='web1'] td").click()
        wait_until(lambda: ui.text_of(ui.one("[data-worker-history] [data-output='stdout']")) == "answer-42",
                   what="web1's answer")
        self.assertEqual(ui.text_of(ui.one("[data-worker-history] [data-output='stderr']")), "careful")
        ui.type_into("[aria-label='Search the history']", "no-such-text")
        wait_until(lambda: ui.shows("No runs found."), what="an empty search")

        folder = Path(tempfile.mkdtemp(dir=self.workspace.root))
        for fmt in ("json", "csv"):
            target = folder / f"run.{fmt}"
            self.workspace.answer_dialogs(save=str(target))
            ui.press_button(f"Export {fmt.upper()}")
            wait_until(target.exists, what=f"the {fmt} export")
        exported = json.loads((folder / "run.json").read_text())
        self.assertEqual([h["stdout"] for h in exported["hosts"]], ["answer-42\n", "answer-42\n"])
        rows = list(csv.reader(io.StringIO((folder / "run.csv").read_text())))
        self.assertEqual(len(rows), 3)
        self.assertIn("answer-42\n", rows[1])

        # One host's answer in the clipboard, then in a read-only editor of its server's workspace.
        ui.click("Copy output")
        wait_until(lambda: app.invoke("shell:clipboard.read_text") == "answer-42\n--- standard error ---\ncareful\n",
                   what="the output copied")
        ui.click("Open in editor")
        lines = "[data-editor-path='web1 · answer check'] .view-lines"
        wait_until(lambda: "answer-42" in app.js("return document.querySelector(arguments[0])?.textContent ?? ''",
                                                 lines), timeout=30, what="the output in the editor")
        self.assertTrue(ui.shows("Read-only"))
        wait_until(lambda: saved_workspaces(app) and saved_workspaces(app)["workspaces"], what="the snapshot")
        self.assertEqual(saved_workspaces(app)["workspaces"][0]["tabs"], [])  # an answer is not reopened

        # A terminal on that host, from the same run.
        ui.click("Worker-K5")
        ui.find_tab("History").click()
        ui.one("[data-history-run='answer check']").click()
        ui.one("[data-worker-history] [data-host='web2'] td").click()
        ui.click("Open terminal")
        wait_until(lambda: any(t.is_displayed() and ui.text_of(t).startswith("web2")
                               for t in ui.all("[role=tab][data-tab-id]")), timeout=30, what="web2's terminal")

        # Deleted, the job goes; its runs stay.
        ui.click("Worker-K5")
        ui.find_tab("Jobs").click()
        ui.click("Delete answer check")
        ui.click("Delete")
        wait_until(lambda: app.invoke("worker_job_list") == [], what="the job deleted")
        self.assertEqual(len(app.invoke("worker_history_list", {"query": "answer check"})), 1)


    def test_a_chosen_row_a_killed_command_and_the_last_run_of_a_job(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        fleet = app.invoke("create_folder", {"name": "fleet"})
        for name, sshd in [("web1", self.servers[0]), ("web2", self.servers[1]), ("web3", self.servers[2])]:
            add_loopback_server(app, sshd, name=name, folderId=fleet["id"])
        ui = Screen(app).reload_and_log_in(profile["id"])
        ui.click("Worker-K5")
        ui.one("[data-target-folder='fleet']").click()
        ui.type_into("#worker-text", "echo hi; kill -9 $$")
        ui.click("Run on 3 hosts")
        wait_until(lambda: "Finished" in ui.text_of(ui.one("[data-worker-summary]")), timeout=60, what="the end")
        # A command killed by a signal: the signal named, no exit status, nothing of the wrapper's own.
        ui.one("[data-host='web3'] td").click()
        wait_until(lambda: ui.text_of(ui.one("[data-output='stdout']")) == "hi", what="web3's output")
        self.assertEqual(ui.text_of(ui.one("[data-output='stderr']")), "")
        self.assertEqual([ui.text_of(c) for c in ui.all("[data-host] [data-exit]")], ["", "", ""])
        self.assertEqual([ui.text_of(c) for c in ui.all("[data-host] [data-note]")],
                         ["killed by signal 9 (KILL)"] * 3)
        self.assertIn("3 failed", ui.text_of(ui.one("[data-worker-summary]")))
        # All hosts' output in one view, each under its name and how it ended.
        ui.driver.find_element("xpath", "//label[contains(., \"All hosts' output\")]").click()
        wait_until(lambda: ui.text_of(ui.one("[data-output='all']")).count("\nhi") == 3, what="all hosts' output")
        self.assertIn("──── web1 (Failed, killed by signal 9 (KILL)) ────\nhi", ui.text_of(ui.one("[data-output='all']")))
        ui.driver.find_element("xpath", "//label[contains(., \"All hosts' output\")]").click()

        # The third row chosen, then a run on one host: the window goes on.
        ui.one("[data-target-folder='fleet']").click()
        ui.click("Expand fleet")
        ui.one("[data-target-server='web1']").click()
        wait_until(lambda: len(ui.all("[data-worker-targets] li")) == 1, what="one target")
        ui.type_into("#worker-text", "echo again")
        ui.click("Run on 1 host")
        wait_until(lambda: "1 ok" in ui.text_of(ui.one("[data-worker-summary]")), timeout=60, what="the new run")
        self.assertFalse(ui.shows("Something went wrong"))
        self.assertEqual(len(ui.all("[data-host]")), 1)
        self.assertEqual(ui.all("[data-output='stdout']"), [])

        # A job's card shows when it last ran.
        ui.click("Save as job…")
        ui.type_into("#worker-job-name", "again")
        ui.click("Save job")
        ui.toast('Job "again" saved')  # the dialog has closed: the tabs can be clicked
        ui.find_tab("Jobs").click()
        card = "[data-job='again'] [data-job-last-run]"
        self.assertEqual(ui.text_of(ui.one(card)), "last run never")
        ui.click("Run again now")
        wait_until(lambda: ui.text_of(ui.one(card)) != "last run never", timeout=30, what="the last run shown")
        self.assertIsNotNone(app.invoke("worker_job_list")[0]["lastRunAt"])

    def test_a_run_by_label_asks_before_labelled_hosts(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        prod = app.invoke("create_folder", {"name": "prod"})
        app.invoke("set_folder_marks", {"id": prod["id"], "label": "PROD"})
        add_loopback_server(app, self.servers[0], name="web1", folderId=prod["id"])  # the folder's label
        add_loopback_server(app, self.servers[1], name="db1", label="prod")  # its own, another case
        add_loopback_server(app, self.servers[2], name="qa1")
        ui = Screen(app).reload_and_log_in(profile["id"])
        ui.click("Worker-K5")
        ui.one("[data-target-label='prod' i]").click()
        wait_until(lambda: [e.get_attribute("data-target") for e in ui.all("[data-worker-targets] li")]
                   == ["db1", "web1"], what="the servers labelled PROD")
        ui.type_into("#worker-text", "echo hi")
        ui.click("Run on 2 hosts")
        dialog = ui.one("[role=dialog]")
        self.assertIn("Run on labelled hosts?", ui.text_of(dialog))
        self.assertIn("2 of them labelled: db1 (prod), web1 (PROD)", ui.text_of(dialog))
        dialog.find_element("xpath", ".//button[normalize-space(.)='Run']").click()
        wait_until(lambda: "Finished" in ui.text_of(ui.one("[data-worker-summary]")), timeout=60, what="the end")
        self.assertIn("2 ok", ui.text_of(ui.one("[data-worker-summary]")))

        # With no label asked about, the same run starts at once.
        ui.type_into("[aria-label='Ask before hosts labelled']", " ")
        ui.click("Run on 2 hosts")
        wait_until(lambda: len(app.invoke("worker_history_list")) == 2, timeout=60, what="the second run")
        self.assertFalse(ui.all("[role=dialog]"))


if __name__ == "__main__":
    unittest.main()
