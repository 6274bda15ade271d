"""Arkseal-K5 and the tools dashboard on the real app: a folder sealed and opened elsewhere with the copied
recovery key, in every spelling the key may take; an SSH key generated and saved owner-only; a password with the
chosen options; a port forward created, started and carrying bytes through a real sshd."""

import os
import re
import shutil
import stat
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from k5e2e import create_logged_in_profile, free_port, wait_until
from k5ui import STRONG, LoggedInTestCase, Screen, xpath_text
from sshd import SshdTestCase, add_loopback_server
from tcp_peers import EchoServer, exchange


class Ui(Screen):
    def value(self, css):
        return self.one(css).get_attribute("value")

    def choose_path(self, button, field, kind, path):
        """Answers the `kind` file dialog that `button` opens with `path`; waits for `field` to show it."""
        self.session.workspace.answer_dialogs(**{kind: str(path)})
        self.press_button(button)
        wait_until(lambda: self.value(field) == str(path), what=f"{field} = {path}")

    def tab(self, name):
        path = f"//button[@role='tab'][normalize-space(.)={xpath_text(name)}]"
        return wait_until(lambda: next((e for e in self.driver.find_elements(By.XPATH, path) if e.is_displayed()), None),
                          what=f"tab {name!r}")

    def tab_names(self):
        return [e.text for e in self.all("[aria-label='Tools'] [role=tab]") if e.is_displayed()]


def tree(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


class ArksealAndLocalTools(LoggedInTestCase):
    screen = Ui

    def setUp(self):
        super().setUp()
        self.tmp = Path(tempfile.mkdtemp(prefix="k5arkseal-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def test_a_folder_sealed_and_opened_elsewhere_with_the_key_in_any_spelling(self):
        ui, hooks = self.ui, self.workspace
        src = self.tmp / "docs"
        (src / "sub").mkdir(parents=True)
        (src / "a.txt").write_text("first file\n")
        (src / "sub" / "b.bin").write_bytes(bytes(range(256)) * 40)
        container = self.tmp / "out.enc.k5"

        ui.click("Arkseal-K5")
        ui.click("Proceed Encryption")
        ui.toast("Please select files or folders to encrypt")

        hooks.answer_dialogs(open=str(src))
        ui.click("Add Folder")
        ui.wait_text("1 Item")
        ui.choose_path("Choose output file", "#arkseal-output", "save", container)
        ui.click("Proceed Encryption")
        ui.wait_text("Encryption Complete", timeout=60)
        key = ui.text_of(ui.one("[data-recovery-key]"))
        self.assertRegex(key, r"^[0-9A-Z]{4}(-[0-9A-Z]{4})+$")
        # The key is in the window, whole, without scrolling to it.
        wait_until(lambda: self.app.js("const r = document.querySelector('[data-recovery-key]').getBoundingClientRect();"
                                  "return r.top >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth"),
                   what="the recovery key in the window")
        self.assertTrue(container.exists())
        ui.click("Copy Key")
        ui.toast("Recovery key copied to clipboard")

        requests = hooks.dialog_requests()
        self.assertEqual([r["kind"] for r in requests], ["open", "save"])
        self.assertEqual((requests[0]["options"]["directory"], requests[0]["options"]["multiple"]), (True, False))
        self.assertEqual(requests[1]["options"]["filters"], [{"name": "Arkseal", "extensions": ["enc.k5"]}])

        ui.tab("Decrypt").click()
        ui.click("Proceed")
        ui.toast("Please select an archive to decrypt")
        ui.choose_path("Choose container", "#arkseal-container", "open", container)
        ui.click("Proceed")
        ui.toast("Please enter the recovery key")

        # A wrong key leaves the fields for another try.
        ui.type_into("#arkseal-key", "AAAA-BBBB")
        ui.click("Proceed")
        ui.toast("Decryption failed: ")
        self.assertEqual(ui.value("#arkseal-key"), "AAAA-BBBB")

        ui.press_button("Paste recovery key")
        wait_until(lambda: ui.value("#arkseal-key") == key, what="the pasted key")
        for n, spelling in enumerate([key, key.replace("-", "").lower()]):
            with self.subTest(spelling=spelling):
                dest = self.tmp / f"restored{n}"
                dest.mkdir()
                ui.type_into("#arkseal-key", spelling)
                ui.choose_path("Choose extraction folder", "#arkseal-extract", "open", dest)
                ui.click("Proceed")
                ui.wait_text("Extraction Complete", timeout=60)
                self.assertEqual(ui.text_of(ui.one("[data-extracted-to]")), str(dest))
                [restored] = [p for p in dest.iterdir()]
                self.assertEqual(tree(restored), tree(src))

        # Opened again over its own files: asked first; Skip for all keeps the edit, Rename writes beside it.
        [restored] = list((self.tmp / "restored1").iterdir())  # the folder chosen last
        (restored / "a.txt").write_text("edited\n")
        ui.click("Proceed")
        ui.wait_text("already exists in the destination.")
        # The dialog moves the focus to its safe answer once it is shown, a moment after its text.
        wait_until(lambda: self.app.js("return document.activeElement.innerText.trim()") == "Skip",
                   what="the focus on Skip")
        ui.one("input[type=checkbox]").click()
        ui.click("Skip")
        ui.wait_text("Extraction Complete", timeout=60)
        self.assertEqual((restored / "a.txt").read_text(), "edited\n")
        ui.click("Proceed")
        ui.wait_text("already exists in the destination.")
        ui.one("input[type=checkbox]").click()
        ui.click("Rename")
        wait_until(lambda: (restored / "a (1).txt").exists(), what="the renamed copy")
        self.assertEqual(((restored / "a (1).txt").read_text(), (restored / "a.txt").read_text()), ("first file\n", "edited\n"))

        # An empty target restores beside the container.
        beside = self.tmp / "beside"
        beside.mkdir()
        moved = shutil.copy(container, beside / container.name)
        ui.click("Clear")
        ui.wait_gone("Extraction Complete")
        ui.choose_path("Choose container", "#arkseal-container", "open", moved)
        ui.type_into("#arkseal-key", key.lower())
        ui.click("Proceed")
        ui.wait_text("Same directory as source", timeout=60)
        self.assertEqual(tree(beside / "docs" / "docs"), tree(src))  # the root name, then the entry paths

        # The key survives a switch of tabs, not a switch of sub-application.
        ui.tab("Encrypt").click()
        self.assertEqual(ui.text_of(ui.one("[data-recovery-key]")), key)
        ui.click("Vault-K5")
        ui.click("Arkseal-K5")
        ui.one("#arkseal-output")
        self.assertFalse(ui.shows(key))

    def open_local_tools(self):
        self.ui.click("Open local terminal")
        self.ui.wait_text("Local Terminal 1")
        self.ui.click("Tools")
        self.ui.one("[aria-label='Tools']")

    def test_local_ssh_key_saved_owner_only_even_over_an_open_file(self):
        ui, hooks = self.ui, self.workspace
        self.open_local_tools()
        self.assertEqual(ui.tab_names(), ["SSH Key Gen", "Password Generator"])

        ui.type_into("#keygen-passphrase", "12345678")
        self.assertEqual(ui.text_of(ui.one("[data-passphrase-strength]")), "Fair")
        ui.type_into("#keygen-passphrase", "1234567890abcdef")
        self.assertEqual(ui.text_of(ui.one("[data-passphrase-strength]")), "Strong")
        ui.type_into("#keygen-confirm", "nope")
        ui.wait_text("Passphrases do not match")
        ui.one("#keygen-passphrase").send_keys(Keys.CONTROL, "a", Keys.NULL, Keys.DELETE)
        wait_until(lambda: not ui.all("#keygen-confirm"), what="the confirmation to go")

        # DSA is not offered: OpenSSH no longer takes it.
        self.assertEqual([o.get_attribute("value") for o in ui.all("#keygen-type option")], ["rsa", "ed25519", "ecdsa"])
        ui.one("#keygen-type").send_keys("ED25519")
        ui.type_into("#keygen-comment", "ops@k5")
        ui.click("Generate SSH Key Pair")
        ui.toast("SSH key pair generated successfully")
        private = ui.text_of(ui.one("[data-private-key]"))
        public = ui.text_of(ui.one("[data-public-key]"))
        self.assertTrue(private.startswith("-----BEGIN OPENSSH PRIVATE KEY-----"))
        self.assertRegex(public, r"^ssh-ed25519 \S+ ops@k5$")
        self.assertIn("SHA256:", ui.text_of(ui.one("[data-fingerprint]")))

        # A new file, and a file already there and readable by all: both end owner-only.
        target = self.tmp / "id_k5"
        for before in (None, 0o644):
            with self.subTest(existing=before):
                if before is not None:
                    target.write_text("old")
                    os.chmod(target, before)
                hooks.answer_dialogs(save=str(target))
                ui.press_button("Download private key")
                ui.toast("Private key saved successfully")
                wait_until(lambda: target.exists() and target.read_text().strip() == private.strip(), what="the key file")
                self.assertEqual(stat.S_IMODE(target.stat().st_mode), 0o600)
        last = hooks.dialog_requests()[-1]["options"]
        # The name proposed is the one ssh looks for with this key type.
        self.assertEqual((last["defaultPath"], last["filters"]), ("id_ed25519", [{"name": "SSH Key", "extensions": [""]}]))

        hooks.answer_dialogs(save=str(self.tmp / "id_k5.pub"))
        ui.press_button("Download public key")
        ui.toast("Public key saved successfully")
        self.assertEqual((self.tmp / "id_k5.pub").read_text().strip(), public.strip())
        last = hooks.dialog_requests()[-1]["options"]
        self.assertEqual((last["defaultPath"], last["filters"]), ("id_ed25519.pub", [{"name": "SSH Key", "extensions": ["pub"]}]))

        # Cancelled: nothing written, nothing said.
        hooks.answer_dialogs()
        ui.press_button("Download private key")
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()), ["id_k5", "id_k5.pub"])

    def password_history(self):
        return self.app.js("return [...document.querySelectorAll('[aria-label=\"Password history\"] li span')]"
                           ".map((e) => e.textContent)")

    def test_local_password_follows_the_chosen_options(self):
        ui = self.ui
        self.open_local_tools()
        ui.tab("Password Generator").click()
        wait_until(lambda: len(ui.value("#generated-password")) == 20, what="the first password")

        for option in ("uppercase", "symbols"):
            ui.one(f"[data-option={option}]").click()
        slider = ui.one("#password-length")
        slider.send_keys(*[Keys.ARROW_LEFT] * 8)
        wait_until(lambda: ui.text_of(ui.one("[data-length]")) == "12", what="length 12")
        # Every settled stretch of changes brings a password; the last one follows all the options.
        wait_until(lambda: re.fullmatch(r"[a-z0-9]{12}", ui.value("#generated-password")), what="a password of 12")
        password = ui.value("#generated-password")
        self.assertTrue(re.search(r"[0-9]", password) and re.search(r"[a-z]", password))
        history = self.password_history()
        self.assertEqual(history[0], password)

        # Moves quicker than the pause (here all in one go, so no machine is too slow for it) bring one password.
        self.app.js("""
            const slider = document.querySelector("#password-length");
            const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
            for (const length of [13, 14, 15, 16]) {
              setValue.call(slider, String(length));
              slider.dispatchEvent(new Event("input", { bubbles: true }));
            }
            document.querySelector("[data-option=symbols]").click();
            document.querySelector("[data-option=symbols]").click();
        """)
        wait_until(lambda: self.password_history()[0] != password, what="the password after the quick moves")
        self.assertEqual(self.password_history(), [ui.value("#generated-password"), *history][:5])
        password = ui.value("#generated-password")
        self.assertRegex(password, r"^[a-z0-9]{16}$")

        # Both off in one go: apart, a slow machine may settle the pause between them on numbers only.
        self.app.js("""
            for (const option of ["lowercase", "numbers"]) document.querySelector(`[data-option=${option}]`).click();
        """)
        ui.toast("Please select at least one character type")
        self.assertEqual(ui.value("#generated-password"), password)

        ui.one("[data-option=numbers]").click()
        for _ in range(6):
            ui.click("Regenerate")
        wait_until(lambda: len(ui.all("[aria-label='Password history'] li")) == 5, what="a history of five")
        self.assertRegex(ui.value("#generated-password"), r"^[0-9]{16}$")


class ServerTools(SshdTestCase):
    def setUp(self):
        super().setUp()
        self.echo = EchoServer()
        self.addCleanup(self.echo.close)

    def test_a_port_forward_created_started_carrying_bytes_and_deleted(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        server = add_loopback_server(app, self.sshd)
        ui = Ui(app).reload_and_log_in(profile["id"])
        row = "//*[@role='treeitem'][.//span[normalize-space(.)='loopback']]"
        wait_until(lambda: app.driver.find_elements(By.XPATH, row), what="the server row")[0].click()
        ui.wait_text("Choose what you'd like to open")
        ui.click("Tools")
        ui.one("[aria-label='Tools']")
        self.assertEqual(ui.tab_names(), ["Port Forwarding", "SSH Key Gen", "Password Generator"])
        ui.wait_text("No Port Forwards")

        port = free_port()
        ui.click("Add Forward")
        # The dialog opens on its first field, never on its close control.
        wait_until(lambda: app.js("return document.activeElement.id") == "forward-name", what="the name field focused")
        ui.type_into("#forward-name", "echo")
        ui.set_number("#forward-local-port", 0)
        ui.click("Save & Start")
        ui.toast("Local port must be between 1 and 65535")
        self.assertEqual(app.invoke("port_forward_list", {"serverId": server["id"]}), [])

        ui.set_number("#forward-local-port", port)
        ui.type_into("#forward-remote-host", "127.0.0.1")
        ui.set_number("#forward-remote-port", self.echo.port)
        ui.click("Save & Start")
        ui.toast("Port forward created successfully")
        card = ui.one("[data-forward-id]")
        # Save & Start saves and starts.
        wait_until(lambda: ui.text_of(card.find_element(By.CSS_SELECTOR, "[data-status]")) == "Active", what="active")
        self.assertIn(f"Local: {port} → Remote: 127.0.0.1:{self.echo.port}", ui.text_of(card))
        ui.wait_text("Active Forwards (1)")
        payload = os.urandom(200_000)
        self.assertEqual(exchange(port, payload), payload)
        # Bytes both ways are counted on the card.
        wait_until(lambda: "Transferred: " in ui.text_of(ui.one("[data-forward-id]"))
                   and "Transferred: 0 B" not in ui.text_of(ui.one("[data-forward-id]")), what="bytes counted")

        ui.click("Stop")
        ui.toast("Stopped port forward: echo")
        wait_until(lambda: ui.text_of(ui.one("[data-forward-id] [data-status]")) == "Stopped", what="stopped")
        ui.click("Start")
        ui.toast("Started port forward: echo")
        wait_until(lambda: ui.text_of(ui.one("[data-forward-id] [data-status]")) == "Active", what="active again")
        self.assertEqual(exchange(port, payload), payload)
        ui.click("Stop")
        ui.toast("Stopped port forward: echo")
        wait_until(lambda: ui.text_of(ui.one("[data-forward-id] [data-status]")) == "Stopped", what="stopped again")

        self.workspace.answer_dialogs(confirm=True)
        ui.click("Delete")
        ui.toast("Port forward deleted successfully")
        ui.wait_text("No Port Forwards")
        self.assertEqual(self.workspace.dialog_requests()[-1]["options"]["message"], 'Are you sure you want to delete "echo"?')
        self.assertEqual(app.invoke("port_forward_list", {"serverId": server["id"]}), [])

        # A dynamic forward is told by where its SOCKS proxy listens; it has no remote end of its own.
        socks = free_port()
        ui.click("Add Forward")
        ui.type_into("#forward-name", "proxy")
        ui.one("input[name='forward-type'][value='dynamic']").click()
        ui.set_number("#forward-local-port", socks)
        ui.click("Save & Start")
        ui.toast("Port forward created successfully")
        wait_until(lambda: ui.text_of(ui.one("[data-forward-id] [data-status]")) == "Active", what="the proxy active")
        self.assertEqual(ui.text_of(ui.one("[data-forward-id] [data-forward-summary]")), f"SOCKS on 127.0.0.1:{socks}")


if __name__ == "__main__":
    unittest.main()
