"""Transfer-K5's Compare & Sync in the real window against a real sshd: two folders compared, the plan
previewed, synchronised both ways and found in step afterwards; the file manager on a server whose SFTP
cannot start, in SCP mode, and on one that runs no shell."""

import os
import shutil
import tempfile
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import Select

from k5e2e import AppTestCase, create_logged_in_profile, create_profile, needs_peer, wait_until
from k5ui import STRONG, Screen
from sshd import Sshd, SshdTestCase, add_loopback_server, test_user, unavailable_reason, user_folder
from test_ui_files import Files


def owned_by_test_user(path):
    user = test_user()
    os.chown(path, user.pw_uid, user.pw_gid)


class CompareSyncTest(SshdTestCase):
    def test_compare_preview_and_sync_both_ways(self):
        remote = user_folder(self, "k5sync")
        local = Path(tempfile.mkdtemp(prefix="k5sync-local-"))
        self.addCleanup(shutil.rmtree, local, True)
        (local / "from_local.txt").write_text("local")
        (local / "docs").mkdir()
        (local / "docs" / "readme.md").write_text("# hi")
        (remote / "from_remote.txt").write_text("remote")
        owned_by_test_user(remote / "from_remote.txt")

        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        add_loopback_server(app, self.sshd)
        ui = Screen(app).reload_and_log_in(profile["id"])
        ui.click("Transfer-K5")
        ui.one("[data-transfer-app] [role=tab][data-tab='sync']").click()

        ui.type_into("input[aria-label='Left folder']", str(local))
        Select(ui.one("select[aria-label='Right location']")).select_by_visible_text("loopback")
        ui.type_into("input[aria-label='Right folder']", str(remote))
        Select(ui.one("select[aria-label='Direction']")).select_by_value("both")
        ui.click("Compare")
        preview = ui.one("[data-sync-preview]", timeout=30)
        wait_until(lambda: "Copy from_local.txt to the right" in ui.text_of(preview), what="the preview")
        lines = ui.text_of(preview).splitlines()
        self.assertIn("Create folder docs on the right", lines)
        self.assertIn("Copy docs/readme.md to the right", lines)
        self.assertIn("Copy from_remote.txt to the left", lines)
        self.assertFalse(any(line.startswith("Delete") for line in lines), lines)
        # Nothing has run before the person asks for it.
        self.assertFalse((remote / "from_local.txt").exists())

        ui.click("Synchronise")
        ui.wait_text("Nothing to do: the folders are in step", timeout=60)
        self.assertEqual((remote / "from_local.txt").read_text(), "local")
        self.assertEqual((remote / "docs" / "readme.md").read_text(), "# hi")
        self.assertEqual((local / "from_remote.txt").read_text(), "remote")
        # The run is an entry of the queue, done.
        ui.one("[data-transfer-app] [role=tab][data-tab='queue']").click()
        entry = ui.one("[data-transfer-queue] [data-queue-entry][data-state='done']")
        self.assertIn("sync", ui.text_of(entry))


    def test_folders_browsed_on_both_sides_a_home_path_and_the_delete_tick_followed_at_once(self):
        remote = user_folder(self, "k5browse")
        (remote / "inner").mkdir()
        owned_by_test_user(remote / "inner")
        (remote / "inner" / "only_right.txt").write_text("right")
        owned_by_test_user(remote / "inner" / "only_right.txt")
        local = Path(tempfile.mkdtemp(prefix="k5browse-local-"))
        self.addCleanup(shutil.rmtree, local, True)
        (local / "only_left.txt").write_text("left")

        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        add_loopback_server(app, self.sshd)
        ui = Screen(app).reload_and_log_in(profile["id"])
        ui.click("Transfer-K5")
        ui.one("[data-transfer-app] [role=tab][data-tab='sync']").click()

        # This computer's side from the folder dialog; the server's by walking its folders from its home.
        self.workspace.answer_dialogs(open=str(local))
        ui.one("[aria-label='Browse for the left folder']").click()
        wait_until(lambda: ui.one("input[aria-label='Left folder']").get_attribute("value") == str(local),
                   what="the left folder chosen")
        Select(ui.one("select[aria-label='Right location']")).select_by_visible_text("loopback")
        ui.one("[aria-label='Browse for the right folder']").click()
        ui.one(f"[data-picker-folder='{remote.name}']", timeout=30).click()
        ui.one("[data-picker-folder='inner']", timeout=30).click()
        wait_until(lambda: ui.text_of(ui.one("[data-picker-path]")) == f"~/{remote.name}/inner", what="the path")
        ui.click("Choose this folder")
        wait_until(lambda: ui.one("input[aria-label='Right folder']").get_attribute("value")
                   == f"~/{remote.name}/inner", what="the right folder chosen")

        ui.click("Compare")
        preview = ui.one("[data-sync-preview]", timeout=30)
        wait_until(lambda: "Copy only_left.txt to the right" in ui.text_of(preview), what="the preview")
        self.assertNotIn("Delete", ui.text_of(preview))
        # The Delete tick changes the plan shown at once.
        ui.driver.find_element("xpath", "//label[contains(., 'Delete what the other side does not have')]").click()
        wait_until(lambda: "Delete only_right.txt" in ui.text_of(ui.one("[data-sync-preview]", timeout=30)),
                   timeout=30, what="the delete in the plan")
        ui.driver.find_element("xpath", "//label[contains(., 'Delete what the other side does not have')]").click()
        wait_until(lambda: "Delete" not in ui.text_of(ui.one("[data-sync-preview]", timeout=30)), timeout=30,
                   what="the delete gone from the plan")
        ui.click("Synchronise")
        ui.wait_text("Nothing to do: the folders are in step", timeout=60)
        self.assertEqual((remote / "inner" / "only_left.txt").read_text(), "left")
        self.assertTrue((remote / "inner" / "only_right.txt").exists())


class RestrictedServerCase(AppTestCase):
    def forced_command_sshd(self, cases, sftp_subsystem):
        """An sshd whose every session runs a `case` over the client's command, given its branches."""
        bin_dir = Path(tempfile.mkdtemp(prefix="k5forced-"))
        self.addCleanup(shutil.rmtree, bin_dir, True)
        os.chmod(bin_dir, 0o755)
        forced = bin_dir / "forced"
        forced.write_text("#!/bin/sh\ncase \"$SSH_ORIGINAL_COMMAND\" in\n" + cases + "esac\n")
        forced.chmod(0o755)
        return Sshd(extra_config=[f"ForceCommand {forced}"], sftp_subsystem=sftp_subsystem)

    def open_files(self, sshd, folder, files):
        """The app's file manager on `sshd`, in a new folder of the test user holding `files`."""
        self.addCleanup(sshd.close)
        sshd.trust_in(self.workspace)
        remote = user_folder(self, folder)
        for name, text in files.items():
            (remote / name).write_text(text)
        app = self.start_app()
        profile = create_profile(app, STRONG)
        ui = Files(app).reload_and_log_in(profile["id"])
        ui.open_new_server(sshd.port, "SFTP Browser")
        ui.go_to("remote", str(remote))
        return app, ui, remote


@needs_peer(unavailable_reason())
class ScpModeTest(RestrictedServerCase):
    def test_file_manager_says_scp_mode_and_lists(self):
        # The subsystem's program cannot start: the server offers no working SFTP.
        _, ui, _ = self.open_files(Sshd(sftp_subsystem="/nonexistent/sftp-server"), "k5scp", {"a file.txt": "x"})
        ui.row("remote", "a file.txt")
        badge = ui.one("[data-pane='remote'] [data-testid='pane-badge']", timeout=30)
        self.assertEqual(ui.text_of(badge), "SCP mode")

    def test_a_file_whose_read_never_ends_is_cancelled_from_the_pane(self):
        # Every scp download trickles forever; listings run as asked. SFTP cannot start under ForceCommand.
        sshd = self.forced_command_sshd("  *'exec scp -f'*) echo $$; printf 'C0644 1000 slow.txt\\n'; "
                                        "while :; do printf x; sleep 1; done ;;\n"
                                        "  '') exec /bin/sh ;;\n"
                                        "  *) exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\" ;;\n",
                                        "/nonexistent/sftp-server")
        _, ui, remote = self.open_files(sshd, "k5trickle", {"slow.txt": "x" * 1000})
        ui.one("[data-pane='remote'] [data-testid='pane-badge']", timeout=30)

        ActionChains(ui.driver).double_click(ui.row("remote", "slow.txt")).perform()
        busy = ui.one("[data-pane='remote'] [data-pane-busy]")
        self.assertIn("Opening file...", ui.text_of(busy))
        busy.find_element("xpath", ".//button[normalize-space(.)='Cancel']").click()
        wait_until(lambda: not ui.all("[data-pane='remote'] [data-pane-busy]"), what="the read to end")
        self.assertFalse(ui.driver.find_elements(
            "xpath", "//button[@role='tab'][starts-with(normalize-space(.), 'slow.txt')]"))  # no editor opened
        self.assertFalse(ui.error_text())
        # The pane goes on working.
        (remote / "after.txt").write_text("y")
        ui.pane("remote").find_element("css selector", "button[aria-label='Refresh']").click()
        ui.row("remote", "after.txt", timeout=30)


@needs_peer(unavailable_reason())
class NoShellServerTest(RestrictedServerCase):
    def test_file_manager_goes_on_when_the_server_runs_no_shell(self):
        # The account's forced command ends an interactive shell at once, as file-transfer-only accounts do;
        # SFTP and commands run as asked.
        sshd = self.forced_command_sshd("  '') echo 'This account takes file transfers only.'; exit 1 ;;\n"
                                        "  *) exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\" ;;\n",
                                        "/usr/lib/openssh/sftp-server")
        app, ui, remote = self.open_files(sshd, "k5noshell", {"first.txt": "x"})
        ui.row("remote", "first.txt")
        # The shell's end has reached the page before the refresh's answer does.
        wait_until(lambda: b"Output reader stopped" in app.driver_log_path.read_bytes(), what="the shell to end")
        (remote / "second.txt").write_text("y")
        ui.pane("remote").find_element("css selector", "button[aria-label='Refresh']").click()
        ui.row("remote", "second.txt", timeout=30)
        self.assertFalse(ui.driver.find_elements(
            "xpath", "//*[contains(normalize-space(.), 'The SSH connection has been lost')]"))
