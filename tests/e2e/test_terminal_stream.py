"""The terminal stream through the bridge: output the page has not yet listened to is kept, keystrokes take
effect in the order the page made them, bytes cross the bridge intact at every size, and a page that takes
output slowly slows the sessions instead of filling memory."""

import hashlib
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from k5e2e import APP, AppSession, AppTestCase, SharedAppTestCase, create_logged_in_profile, needs_peer, wait_until
from sshd import Sshd, connect_ssh, unavailable_reason

PASSWORD = "Passw0rdX"

# Gathers a stream's text (bytes or strings) and a status list per event name, in window.__k5s.
COLLECT = """
window.__k5s = window.__k5s || {};
const name = arguments[0];
const slot = (window.__k5s[name] = window.__k5s[name] || { text: "", events: 0 });
window.__K5_BRIDGE__.listen(name, (payload) => {
  slot.events += 1;
  if (typeof payload === "string") slot.text += payload;
  else if (Array.isArray(payload) && typeof payload[0] !== "string") {
    for (let i = 0; i < payload.length; i += 8192) slot.text += String.fromCharCode(...payload.slice(i, i + 8192));
  } else slot.text += JSON.stringify(payload) + "\\n";
});
"""

# 300 keystrokes, each a call of its own, made back to back without waiting for any answer.
TYPE_FAST = """
const [name, key, id, text, asBytes] = Array.prototype.slice.call(arguments, 0, 5);
const calls = [];
for (const ch of text) {
  const data = asBytes ? [ch.charCodeAt(0)] : ch;
  calls.push(window.__K5_BRIDGE__.invoke(name, { [key]: id, data }));
}
Promise.all(calls).then(() => done("ok"), (e) => done(String(e)));
"""

KEYS = "".join(chr(33 + (i * 7) % 94) for i in range(300))


def text_of(app, name):
    return app.js("return (window.__k5s && window.__k5s[arguments[0]] || {text: ''}).text", name)


def collect(app, name):
    app.js(COLLECT, name)


class LocalShellStream(SharedAppTestCase):
    def start_shell(self):
        shell = self.app.invoke("local_shell_start", {"cols": 100, "rows": 30})
        self.addCleanup(lambda: self.app.call("local_shell_stop", {"sessionId": shell}))
        return shell

    def test_output_before_the_first_listener_is_kept(self):
        shell = self.start_shell()
        # Output that comes before anyone listens: the shell's prompt, and a line it prints at once.
        self.app.invoke("local_shell_input", {"sessionId": shell, "data": "echo early-$((40+2))\n"})
        time.sleep(1.0)  # the prompt and the line have come by now
        collect(self.app, f"local-shell-output-{shell}")
        wait_until(lambda: "early-42" in text_of(self.app, f"local-shell-output-{shell}"), what="the early output")

    def test_keystrokes_take_effect_in_the_order_typed(self):
        shell = self.start_shell()
        out = f"local-shell-output-{shell}"
        collect(self.app, out)
        target = self.workspace.root / "typed.txt"
        self.app.invoke("local_shell_input", {"sessionId": shell, "data":
                        f"stty raw -echo; echo READY-$((1+1)); head -c {len(KEYS)} > {target}; echo DONE-$((2+2))\n"})
        wait_until(lambda: "READY-2" in text_of(self.app, out), what="the shell in raw mode")
        self.assertEqual(self.app.js_async(TYPE_FAST, "local_shell_input", "sessionId", shell, KEYS, False), "ok")
        wait_until(lambda: "DONE-4" in text_of(self.app, out), what="every keystroke read")
        self.assertEqual(target.read_text(), KEYS)

    def test_bytes_cross_the_bridge_intact_at_every_size(self):
        folder = Path(tempfile.mkdtemp(dir=self.workspace.root))
        for size in (0, 1, 64 * 1024, 8 * 1024 * 1024):
            with self.subTest(size=size):
                path = str(folder / f"{size}.bin")
                # Made and compared in the page: the contract's arrays of numbers, both ways.
                result = self.app.js_async("""
                    const [path, size] = arguments;
                    const content = new Array(size);
                    let x = 2463534242;
                    for (let i = 0; i < size; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; content[i] = (x >>> 0) & 255; }
                    const bridge = window.__K5_BRIDGE__;
                    bridge.invoke("write_local_file", { path, content })
                      .then(() => bridge.invoke("read_local_file_bytes", { path }))
                      .then((back) => {
                        if (!Array.isArray(back)) return done("not an array: " + typeof back);
                        if (back.length !== size) return done("length " + back.length);
                        for (let i = 0; i < size; i++) if (back[i] !== content[i]) return done("differs at " + i);
                        done("equal");
                      }, (e) => done("failed: " + e));
                """, path, size)
                self.assertEqual(result, "equal")
                self.assertEqual(os.path.getsize(path), size)

    def test_a_large_argument_arrives_whole_and_keeps_its_turn(self):
        path = self.workspace.root / "large.bin"
        # 32 MiB made in the page as bytes, written through the bridge, and hashed on both sides.
        digest = self.app.js_async("""
            const path = arguments[0];
            const content = new Uint8Array(32 << 20);
            for (let i = 0; i < content.length; i++) content[i] = (i * 131 + (i >>> 11)) & 255;
            Promise.all([crypto.subtle.digest("SHA-256", content), window.__K5_BRIDGE__.invoke("write_local_file", { path, content })])
              .then(([hash]) => done(Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("")),
                    (e) => done("failed: " + e));
        """, str(path))
        self.assertEqual(hashlib.sha256(path.read_bytes()).hexdigest(), digest)

        # A large paste and the keystroke made right after it, without waiting: the shell reads them in
        # that order.
        shell = self.start_shell()
        out = f"local-shell-output-{shell}"
        collect(self.app, out)
        target = self.workspace.root / "pasted.txt"
        paste = "".join(f"{i:07d}" for i in range(300_000))  # 2.1 MB
        self.app.invoke("local_shell_input", {"sessionId": shell, "data":
                        f"stty raw -echo; echo READY-$((1+1)); head -c {len(paste) + 1} > {target}; echo DONE-$((2+2))\n"})
        wait_until(lambda: "READY-2" in text_of(self.app, out), what="the shell in raw mode")
        sent = self.app.js_async("""
            const [id, size] = arguments;
            let paste = "";
            for (let i = 0; i < size; i++) paste += String(i).padStart(7, "0");
            const bridge = window.__K5_BRIDGE__;
            Promise.all([bridge.invoke("local_shell_input", { sessionId: id, data: paste }),
                         bridge.invoke("local_shell_input", { sessionId: id, data: "!" })])
              .then(() => done("ok"), (e) => done(String(e)));
        """, shell, 300_000)
        self.assertEqual(sent, "ok")
        wait_until(lambda: "DONE-4" in text_of(self.app, out), what="the paste and the keystroke read")
        self.assertEqual(target.read_text(), paste + "!")


@needs_peer(unavailable_reason())
class SshStream(AppTestCase):
    def start_program(self, program):
        app = AppSession(self.workspace, app=program).wait_ready()
        self.addCleanup(app.quit)
        return app

    def connect(self, *extra_config, app=None):
        self.sshd = Sshd(extra_config)
        self.addCleanup(self.sshd.close)
        app = self.start_app() if app is None else self.start_program(app)
        create_logged_in_profile(app, PASSWORD)
        return app, connect_ssh(app, self.sshd)

    def test_a_banner_and_prompt_sent_at_once_are_kept(self):
        app, session = self.connect("ForceCommand /bin/sh -c 'echo WELCOME-$((40+2)); PS1=\"k5prompt> \" exec /bin/sh -i'")
        time.sleep(1.0)  # everything the server says at login has come by now
        collect(app, f"ssh-output-{session}")
        wait_until(lambda: "k5prompt> " in text_of(app, f"ssh-output-{session}"), what="the prompt")
        self.assertIn("WELCOME-42", text_of(app, f"ssh-output-{session}"))
        app.invoke("ssh_disconnect", {"sessionId": session})

    def test_a_command_that_prints_and_exits_keeps_its_line_and_status(self):
        app, session = self.connect("ForceCommand echo ONLY-LINE-$((40+2))")
        time.sleep(1.0)
        collect(app, f"ssh-output-{session}")
        collect(app, f"ssh-status-{session}")
        wait_until(lambda: text_of(app, f"ssh-status-{session}") == "disconnected", what="the status")
        self.assertIn("ONLY-LINE-42", text_of(app, f"ssh-output-{session}"))

    def test_keystrokes_take_effect_in_the_order_typed(self):
        app, session = self.connect()
        out = f"ssh-output-{session}"
        collect(app, out)
        target = f"/tmp/k5-typed-{os.getpid()}-{session}.txt"
        self.addCleanup(lambda: os.path.exists(target) and os.unlink(target))
        line = f"stty raw -echo; echo READY-$((1+1)); head -c {len(KEYS)} > {target}; echo DONE-$((2+2))\n"
        app.invoke("ssh_send_input", {"sessionId": session, "data": list(line.encode())})
        wait_until(lambda: "READY-2" in text_of(app, out), what="the shell in raw mode")
        self.assertEqual(app.js_async(TYPE_FAST, "ssh_send_input", "sessionId", session, KEYS, True), "ok")
        wait_until(lambda: "DONE-4" in text_of(app, out), what="every keystroke read")
        self.assertEqual(Path(target).read_text(), KEYS)
        app.invoke("ssh_disconnect", {"sessionId": session})

    def test_a_hidden_terminal_takes_keys_and_sizes_in_order_and_shows_them_in_its_replay(self):
        app, session = self.connect()
        out = f"ssh-output-{session}"
        collect(app, out)
        send = lambda text: app.invoke("ssh_send_input", {"sessionId": session, "data": list(text.encode())})  # noqa: E731
        send("echo SHOWN-$((1+1))\n")
        wait_until(lambda: "SHOWN-2" in text_of(app, out), what="the shown terminal's output")
        app.invoke("ssh_terminal_visible", {"sessionId": session, "visible": False})
        time.sleep(0.5)
        before = text_of(app, out)
        app.invoke("ssh_resize_terminal", {"sessionId": session, "cols": 100, "rows": 40})
        send("stty size; echo HID")
        send("DEN-$((6*7))\n")
        time.sleep(1.5)
        self.assertEqual(text_of(app, out), before)  # nothing reaches the page while hidden
        app.invoke("ssh_terminal_visible", {"sessionId": session, "visible": True})
        send("echo LIVE-$((2+3))\n")
        wait_until(lambda: "LIVE-5" in text_of(app, out), what="live output after the replay")
        shown = text_of(app, out)[len(before):]
        self.assertTrue(shown.startswith("\x1bc"), shown[:40])  # the replay starts the page's terminal over
        self.assertLess(shown.index("40 100"), shown.index("HIDDEN-42"))
        self.assertLess(shown.index("HIDDEN-42"), shown.rindex("LIVE-5"))
        self.assertEqual(shown.count("\x1bc"), 1)
        app.invoke("ssh_disconnect", {"sessionId": session})

    def take_every_byte_typed_beside_numbers(self, app, session):
        """A typed listener and a plain one on the same output; every byte value reaches both intact."""
        out = f"ssh-output-{session}"
        collect(app, out)
        app.js("""
            const slot = (window.__k5typed = { text: "", typed: true });
            window.__K5_BRIDGE__.listen(arguments[0], (bytes) => {
              slot.typed = slot.typed && bytes instanceof Uint8Array;
              for (const b of bytes) slot.text += String.fromCharCode(b);
            }, { bytes: "typed" });
        """, out)
        every_byte = "".join(f"\\{b:03o}" for b in range(256))
        line = ("stty raw -echo; printf 'x\\377\\200y'; head -c 30000 /dev/zero | tr '\\0' z; "
                f"printf 'BEGIN{every_byte}'; echo END-$((40+2))\n")
        app.invoke("ssh_send_input", {"sessionId": session, "data": list(line.encode())})
        wait_until(lambda: "END-42" in text_of(app, out), what="the end marker")
        typed = app.js("return window.__k5typed")
        self.assertTrue(typed["typed"])
        # The plain listener also had the login output that was held for the first listener.
        self.assertTrue(text_of(app, out).endswith(typed["text"]))
        self.assertIn("x\xff\x80y" + "z" * 30000 + "BEGIN" + "".join(map(chr, range(256))) + "END-42", typed["text"])
        app.invoke("ssh_disconnect", {"sessionId": session})

    def test_a_listener_may_take_the_bytes_typed_beside_one_that_takes_numbers(self):
        app, session = self.connect()
        # The built app has its page extension beside it, and the page takes its events through it.
        wait_until(lambda: "events go to this page as bytes, through the page extension"
                   in app.driver_log_path.read_text(errors="replace"), what="the page extension's word")
        self.take_every_byte_typed_beside_numbers(app, session)

    def test_without_the_page_extension_the_bytes_come_in_base64_just_as_whole(self):
        # The program alone, away from its extension's folder.
        alone = self.workspace.root / "alone" / APP.name
        alone.parent.mkdir()
        shutil.copy2(APP, alone)
        app, session = self.connect(app=alone)
        self.assertIn("events go to the page in base64", app.driver_log_path.read_text(errors="replace"))
        self.take_every_byte_typed_beside_numbers(app, session)
        self.assertNotIn("through the page extension", app.driver_log_path.read_text(errors="replace"))


if __name__ == "__main__":
    unittest.main()
