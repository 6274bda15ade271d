"""ZMODEM in an SSH terminal on the real app against a real sshd: a remote `sz` asks where to save and the file
arrives byte-exact; a remote `rz` asks which file to send and receives it; the terminal is the shell's again."""

import os
import unittest

from k5e2e import needs_peer, wait_until
from k5ui import start_logged_in
from sshd import SshdTestCase, user_folder, zmodem_unavailable_reason
from test_ui_connect import Connect


@needs_peer(zmodem_unavailable_reason())
class Zmodem(SshdTestCase):
    def test_sz_asks_where_to_save_and_rz_asks_what_to_send(self):
        app, ui, _ = start_logged_in(self, Connect)
        remote = user_folder(self, "zmodem")
        content = os.urandom(3 * 1024 * 1024 + 5)
        (remote / "data.bin").write_bytes(content)
        (remote / "data.bin").chmod(0o644)
        saved = self.workspace.root / "saved.bin"
        sent = self.workspace.root / "up.bin"
        sent.write_bytes(content[::-1])
        self.workspace.answer_dialogs(save=str(saved), open=[str(sent)])

        ui.add_server("loopback", self.sshd.port)
        ui.open_server("loopback", "Terminal")
        ui.workspace_tab("loopback")
        ui.type_in_terminal(f"cd {remote} && echo ready-$((1+1))\n")
        ui.wait_terminal("ready-2")

        ui.type_in_terminal("sz --binary data.bin\n")
        wait_until(lambda: saved.exists() and saved.read_bytes() == content, 120, what="the file sz sent, saved")
        save = [r for r in self.workspace.dialog_requests() if r["kind"] == "save"]
        self.assertEqual([r["options"]["defaultPath"] for r in save], ["data.bin"])
        ui.wait_text(f"Saved {saved}")

        ui.type_in_terminal("rz --binary\n")
        wait_until(lambda: (remote / "up.bin").exists() and (remote / "up.bin").read_bytes() == content[::-1], 120,
                   what="the file sent to rz")
        ui.wait_text("Sent up.bin by ZMODEM")

        ui.type_in_terminal("echo after-$((40+2))\n")
        ui.wait_terminal("after-42")
        self.assertEqual(sorted(os.listdir(self.workspace.root)).count("saved.bin"), 1)


if __name__ == "__main__":
    unittest.main()
