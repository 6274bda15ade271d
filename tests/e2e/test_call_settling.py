"""No stuck call stalls the rest, and every call settles: calls that wait on a silent server, a pipe nobody
writes or a shell that does not read leave every other command answering; whatever the page sends, its
promise resolves or rejects with a clear text."""

import os
import time
import unittest

from k5e2e import AppTestCase, create_logged_in_profile, wait_until
from tcp_peers import SilentServer

PASSWORD = "Passw0rdX"

# Fires a call without waiting; its outcome lands in window.__k5calls[key].
FIRE = """
const [key, name, args] = arguments;
window.__k5calls = window.__k5calls || {};
window.__k5calls[key] = "pending";
window.__K5_BRIDGE__.invoke(name, args).then(
  () => { window.__k5calls[key] = "answered"; },
  (e) => { window.__k5calls[key] = typeof e === "string" ? "rejected: " + e : "rejected with a " + typeof e; });
"""

FIRE_PASTE = FIRE.replace("const [key, name, args] = arguments;",
                          'const [key, sessionId, size] = arguments; const name = "local_shell_input";'
                          ' const args = { sessionId, data: "x".repeat(size) };')

TIMED = """
const t0 = performance.now();
window.__K5_BRIDGE__.invoke(arguments[0], arguments[1]).then(
  () => done(performance.now() - t0), (e) => done("rejected: " + e));
"""


class CallSettling(AppTestCase):
    def test_sixty_four_stuck_calls_leave_the_rest_answering(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        silent = SilentServer()
        self.addCleanup(silent.close)
        server = app.invoke("create_server", {"server": {
            "name": "silent", "host": "127.0.0.1", "port": silent.port, "username": "nobody",
            "authType": "password", "protocol": "ssh", "password": "x"}})
        fifos = []
        for i in range(16):
            path = self.workspace.root / f"fifo-{i}"
            os.mkfifo(path)
            fifos.append(path)
        self.addCleanup(self._release, fifos)
        shell = app.invoke("local_shell_start", {"cols": 80, "rows": 24})
        app.invoke("local_shell_input", {"sessionId": shell, "data": "stty raw -echo; sleep 1000\n"})

        for i in range(32):
            app.js(FIRE, f"ssh{i}", "ssh_connect", {"serverId": server["id"]})
        for i, path in enumerate(fifos):
            app.js(FIRE, f"fifo{i}", "read_local_file_bytes", {"path": str(path)})
        # A paste without a newline into a shell that does not read. The 1 MiB is made in the page: carried
        # through WebDriver it costs about a second a call, and the silent server's 30 s handshake limit
        # would settle the connects before the stuck calls are counted.
        for i in range(16):
            app.js(FIRE_PASTE, f"paste{i}", shell, 1 << 20)
        time.sleep(1.0)
        states = app.js("return window.__k5calls")
        self.assertGreaterEqual(sum(v == "pending" for v in states.values()), 32 + 8, states)

        options = {"length": 24, "uppercase": True, "lowercase": True, "numbers": True, "symbols": False,
                   "easyToRead": False, "easyToSay": False, "allCharacters": False, "excludeChars": "",
                   "minUppercase": 1, "minLowercase": 1, "minNumbers": 1, "minSymbols": 0}
        for name, args in [("password_generate", {"options": options}), ("get_profiles", {})]:
            took = app.js_async(TIMED, name, args)
            self.assertIsInstance(took, (int, float), f"{name}: {took}")
            self.assertLess(took, 1000, name)

        # Stopping the shell ends it whatever it is doing, and frees every write that waited on it.
        app.invoke("local_shell_stop", {"sessionId": shell})
        wait_until(lambda: all(app.js("return window.__k5calls")[f"paste{i}"].startswith("rejected: ")
                               for i in range(16)), what="the waiting writes to settle")

    @staticmethod
    def _release(fifos):
        for path in fifos:
            try:
                fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
                os.close(fd)
            except OSError:
                pass

    def test_whatever_the_page_sends_settles_with_a_clear_text(self):
        app = self.start_app()
        deep = app.js_async("""
            let v = 0;
            for (let i = 0; i < 50000; i++) v = [v];
            window.__K5_BRIDGE__.invoke("password_generate", { options: v }).then(
              () => done("answered"), (e) => done(e));
        """)
        self.assertEqual(deep, "The call's arguments are nested more than 512 levels deep")

        # The same straight to the host's handler, past the bridge script.
        direct = app.js_async("""
            const text = '{"name":"password_generate","args":{"options":' + "[".repeat(50000) + "]".repeat(50000) + "}}";
            window.webkit.messageHandlers.k5bridge.postMessage(text).then((answer) => done(answer), (e) => done("rejected " + e));
        """)
        self.assertIn("nested more than 512 levels deep", direct)

        cases = [
            ("a lone surrogate", "{ options: '\\ud800' }", "Malformed bridge call"),
            ("an object that is not JSON", "{ options: { n: 1n } }", "BigInt"),
            ("32 MiB of text", "{ options: 'x'.repeat(32 << 20) }", "invalid args `options`"),
            ("not an object at all", "undefined", "missing required key options"),
        ]
        for what, args, expected in cases:
            with self.subTest(what):
                answer = app.js_async(f"""
                    let args;
                    try {{ args = {args}; }} catch (e) {{ return done("bad case " + e); }}
                    window.__K5_BRIDGE__.invoke("password_generate", args).then(
                      () => done("answered"), (e) => done(typeof e === "string" ? e : "not a string"));
                """)
                self.assertIn(expected, answer)


if __name__ == "__main__":
    unittest.main()
