"""Many terminal sessions printing at once, checked in the page: the shared part of the flow-control test
and the stream benchmark. Each session runs `seq` in a raw terminal between two marks; the page checks that
every number arrives, once and in order, while the host process tree's memory is sampled."""

import threading
import time

from k5e2e import process_tree_pss_kib, wait_until

# A listener per session that checks the numbers as they come; `delay` ms per event makes a slow page.
CHECKER = """
const [name, last, delay] = arguments;
window.__k5q = window.__k5q || {};
const st = (window.__k5q[name] = { next: 1, partial: "", started: false, bad: null, done: false, bytes: 0 });
window.__K5_BRIDGE__.listen(name, (payload) => {
  let text = "";
  if (typeof payload === "string") text = payload;
  else for (let i = 0; i < payload.length; i += 8192) text += String.fromCharCode(...payload.slice(i, i + 8192));
  st.bytes += text.length;
  if (st.done || st.bad) return;
  st.partial += text;
  if (!st.started) {
    const at = st.partial.indexOf("BEGIN-2\\n");
    if (at < 0) return;
    st.started = true;
    st.partial = st.partial.slice(at + 8);
  }
  const lines = st.partial.split("\\n");
  st.partial = lines.pop();
  for (const line of lines) {
    if (line.startsWith("END-4")) { st.done = st.next === last + 1; if (!st.done) st.bad = "ended at " + st.next; break; }
    if (Number(line) !== st.next) { st.bad = "expected " + st.next + ", got " + JSON.stringify(line.slice(0, 40)); break; }
    st.next += 1;
  }
  if (delay) return new Promise((resolve) => setTimeout(resolve, delay));
});
"""

STATES = "return Object.fromEntries(Object.entries(window.__k5q).map(([k, v]) => [k, {next: v.next, bad: v.bad, done: v.done, bytes: v.bytes}]))"


def command(last):
    return f"stty raw -echo; echo BEGIN-$((1+1)); seq 1 {last}; echo END-$((2+2))\n"


def run(app, local_shells, ssh_sessions, last, delay_ms=0, timeout=600):
    """Starts `seq 1 last` in every session at once, waits until each has arrived whole; returns
    (seconds, idle PSS KiB, peak PSS KiB, per-session states). Raises on a gap or a reordering."""
    root = app.driver_proc.pid
    idle = process_tree_pss_kib(root)
    names = [f"local-shell-output-{s}" for s in local_shells] + [f"ssh-output-{s}" for s in ssh_sessions]
    for name in names:
        app.js(CHECKER, name, last, delay_ms)
    peak = [idle]
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            peak[0] = max(peak[0], process_tree_pss_kib(root))
            time.sleep(0.25)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    started = time.monotonic()
    line = command(last)
    app.js("""
        const [shells, sessions, line] = arguments;
        for (const id of shells) window.__K5_BRIDGE__.invoke("local_shell_input", { sessionId: id, data: line });
        const bytes = Array.from(new TextEncoder().encode(line));
        for (const id of sessions) window.__K5_BRIDGE__.invoke("ssh_send_input", { sessionId: id, data: bytes });
    """, list(local_shells), list(ssh_sessions), line)

    def finished():
        states = app.js(STATES)
        bad = {k: v["bad"] for k, v in states.items() if v["bad"]}
        if bad:
            raise AssertionError(f"out of order: {bad}")
        return states if all(v["done"] for v in states.values()) else None

    try:
        states = wait_until(finished, timeout=timeout, interval=0.5, what="every number in every session")
    finally:
        elapsed = time.monotonic() - started
        stop.set()
        sampler.join()
    return elapsed, idle, peak[0], states
