"""Many terminal sessions printing at once, checked in the page by a listener of their events (the flow-control
test's load), and the sampling of the process tree's memory the stream benchmark shares. Each session runs
`seq` in a raw terminal between two marks; the page checks that every number arrives, once and in order."""

import threading
import time

from k5e2e import create_logged_in_profile, process_tree_pss_kib, wait_until
from sshd import add_loopback_server

PASSWORD = "Passw0rdX"

# A listener per session that checks the numbers as they come; `delay` ms per event makes a slow page.
CHECKER = """
const [name, last, delay] = arguments;
window.__k5q = window.__k5q || {};
const st = (window.__k5q[name] = { next: 1, want: "", ended: false, head: "", started: false, bad: null, done: false, bytes: 0 });
// The text still expected, made a little ahead of what has come.
const expect = (n) => {
  const parts = [];
  let size = st.want.length;
  while (size < n && st.next <= last) {
    const line = st.next + "\\n";
    parts.push(line);
    size += line.length;
    st.next += 1;
  }
  if (st.next > last && !st.ended) {
    parts.push("END-4");
    st.ended = true;
  }
  if (parts.length) st.want += parts.join("");
};
window.__K5_BRIDGE__.listen(name, (payload) => {
  let text = payload;
  if (typeof payload !== "string") {
    text = "";
    for (let i = 0; i < payload.length; i += 16384)
      text += String.fromCharCode.apply(null, payload.length <= 16384 ? payload : payload.slice(i, i + 16384));
  }
  st.bytes += text.length;
  if (st.done || st.bad) return;
  if (!st.started) {
    st.head += text;
    const at = st.head.indexOf("BEGIN-2\\n");
    if (at < 0) return;
    st.started = true;
    text = st.head.slice(at + 8);
    st.head = "";
  }
  expect(text.length);
  const k = Math.min(text.length, st.want.length);
  if (text.slice(0, k) !== st.want.slice(0, k)) {
    st.bad = "differs before " + (st.next - 1) + ": got " + JSON.stringify(text.slice(0, 30)) + ", expected " + JSON.stringify(st.want.slice(0, 30));
    return;
  }
  st.want = st.want.slice(k);
  st.done = st.ended && st.want === "";
  if (delay) return new Promise((resolve) => setTimeout(resolve, delay));
}, { bytes: "typed" });  // as a terminal takes them
"""

START = """
const [shells, sessions, line] = arguments;
for (const id of shells) window.__K5_BRIDGE__.invoke("local_shell_input", { sessionId: id, data: line });
const bytes = Array.from(new TextEncoder().encode(line));
for (const id of sessions) window.__K5_BRIDGE__.invoke("ssh_send_input", { sessionId: id, data: bytes });
"""

STATES = ("return Object.fromEntries(Object.entries(window.__k5q).map(([k, v]) => "
          "[k, {next: v.next, bad: v.bad, done: v.done, bytes: v.bytes}]))")


class PeakSampler:
    """Samples the PSS of the process tree below `root` four times a second while in its `with` block;
    `kib` is the highest total seen and `parts` that sample's share per process name."""

    def __init__(self, root):
        self.root, self.kib, self.parts = root, 0, {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._sample, daemon=True)

    def _sample(self):
        while not self._stop.is_set():
            parts = {}
            now = process_tree_pss_kib(self.root, parts)
            if now > self.kib:
                self.kib, self.parts = now, parts
            time.sleep(0.25)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()


def command(last):
    return f"stty raw -echo; echo BEGIN-$((1+1)); seq 1 {last}; echo END-$((2+2))\n"


def open_sessions(app, sshd, count=10):
    """`count` local shells, and as many SSH sessions on `sshd` (none without it) from a new profile;
    answers (shells, sessions)."""
    shells = [app.invoke("local_shell_start", {"cols": 100, "rows": 30}) for _ in range(count)]
    sessions = []
    if sshd:
        create_logged_in_profile(app, PASSWORD)
        server = add_loopback_server(app, sshd)
        sessions = [app.invoke("ssh_connect", {"serverId": server["id"]}) for _ in range(count)]
    return shells, sessions


def close_sessions(app, shells, sessions):
    for s in shells:
        app.invoke("local_shell_stop", {"sessionId": s})
    for s in sessions:
        app.invoke("ssh_disconnect", {"sessionId": s})


def run(app, local_shells, ssh_sessions, last, delay_ms=0, timeout=600):
    """Starts `seq 1 last` in every session at once, waits until each has arrived whole; returns
    (seconds, idle PSS KiB, peak PSS KiB, per-session states). Raises on a gap or a reordering."""
    root = app.driver_proc.pid
    idle = process_tree_pss_kib(root)
    names = [f"local-shell-output-{s}" for s in local_shells] + [f"ssh-output-{s}" for s in ssh_sessions]
    for name in names:
        app.js(CHECKER, name, last, delay_ms)

    def finished():
        states = app.js(STATES)
        bad = {k: v["bad"] for k, v in states.items() if v["bad"]}
        if bad:
            raise AssertionError(f"out of order: {bad}")
        return states if all(v["done"] for v in states.values()) else None

    with PeakSampler(root) as peak:
        started = time.monotonic()
        app.js(START, list(local_shells), list(ssh_sessions), command(last))
        states = wait_until(finished, timeout=timeout, interval=0.5, what="every number in every session")
        elapsed = time.monotonic() - started
    run.peak_by_process = peak.parts
    return elapsed, idle, max(idle, peak.kib), states
