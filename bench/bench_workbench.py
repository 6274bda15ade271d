"""The terminal workbench under load, in the real app: one workspace split into five panes on one SSH server, four
of them streaming 25 MB of text each at once while the fifth echoes keys typed one by one. Prints the fifth pane's
echo latency (from the key into the emulator to its echo parsed) p50 / p99 under that load against the same pane
with nothing else streaming; each streaming pane's rate, and their sum, against xterm.js's own parse rate for the
same bytes fed from memory into a terminal of the same page; and the peak PSS of the whole process tree (the app
and its WebKit processes). Run by hand as root (it starts sshd and adds the test user):

    /usr/bin/python3 bench/bench_workbench.py [MB per pane (25)] [rounds (2)]

The goals: p99 under load at most 2 times idle and under 50 ms; a sum of at least 0.8; PSS under 600 MiB.
The streams and xterm.js's own rate are measured in an even number of rounds, taking turns at going first."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import stream_load  # noqa: E402
from k5e2e import AppSession, Workspace, create_logged_in_profile, process_tree_pss_kib, quiet_selenium, wait_until  # noqa: E402
from k5ui import STRONG  # noqa: E402
from sshd import Sshd, add_loopback_server, unavailable_reason  # noqa: E402
from test_ui_workbench import Workbench  # noqa: E402

LINE = "K5 bench 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MARKER = "K5-BENCH-END"
TERM = "document.querySelector(`[data-tab-body='${%s}'] .k5-terminal`).k5Terminal"

# In the page: types the command into each streaming pane through its emulator; window.k5Streams gets, per pane,
# the milliseconds until the marker is on its screen and the bytes its emulator parsed meanwhile.
START_STREAMS = """
const [tabs, command, marker] = arguments;
window.k5Streams = tabs.map((tab) => {
  const host = document.querySelector(`[data-tab-body='${tab}'] .k5-terminal`);
  const term = host.k5Terminal;
  const st = { tab, ms: null, bytes: 0 };
  const before = Number(host.dataset.parsed || 0);
  const seen = () => {
    const b = term.buffer.active;
    for (let i = Math.max(0, b.length - term.rows); i < b.length; i++)
      if (b.getLine(i).translateToString(true) === marker) return true;
    return false;
  };
  const t0 = performance.now();
  const poll = () => {
    if (seen()) {
      st.ms = performance.now() - t0;
      st.bytes = Number(host.dataset.parsed) - before;
    } else setTimeout(poll, 20);
  };
  term.input(command + '\\r');
  poll();
  return st;
});
"""

# In the page: keys typed one at a time into the pane (a pause between them, as a typist leaves), each timed from
# the key into the emulator until its echo is parsed; the line is cleared (Ctrl+U) every 20 keys, untimed. Runs
# `count` keys, or while the streams run when `whileStreams` (at least `count` then).
ECHO = """
const [tab, count, whileStreams, gapMs] = arguments;
const term = %s;
const line = () => { const b = term.buffer.active; return b.getLine(b.baseY + b.cursorY).translateToString(true); };
const streaming = () => whileStreams && window.k5Streams.some((s) => s.ms === null);
const times = [];
const after = (check) => new Promise((resolve) => {
  if (check()) return resolve();
  const d = term.onWriteParsed(() => { if (check()) { d.dispose(); resolve(); } });
});
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
(async () => {
  const prompt = line();
  for (let n = 0; n < count || streaming(); n++) {
    if (n > 0 && n %% 20 === 0) {
      term.input('\\x15');
      await after(() => line() === prompt);
    }
    const before = line();
    const t0 = performance.now();
    term.input('x');
    await after(() => line() !== before);
    times.push(performance.now() - t0);
    await pause(gapMs);
  }
  term.input('\\x15');
  await after(() => line() === prompt);
  done(times);
})();
""" % (TERM % "tab")

# In the page: the same amount of the same text, as the pty sends it (CR LF), straight into the first streaming
# pane's emulator.
FROM_MEMORY = (Path(__file__).resolve().parent / "xterm_from_memory.js").read_text() + """
const [tab, text, total] = arguments;
const term = %s;
xtermFromMemory(term, new TextEncoder().encode(text + '\\r\\n'), total).then((ms) => done({ ms, bytes: total }));
""" % (TERM % "tab")

STREAMS = "return window.k5Streams"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def five_panes(ui, server):
    """The server's terminal, split into five panes each with a terminal of it; answers their tab ids."""
    ui.driver.find_element("css selector", f"[data-server-id='{server['id']}']").click()
    ui.click("Terminal")
    ui.workspace_tab(server["name"])
    for direction in ["Right", "Down", "Right", "Down"]:
        ui.split(direction)
        ui.open_in_focused_pane()
    tabs = [p.get_attribute("data-pane-tab") for p in ui.all("[data-pane-id]") if p.is_displayed()]
    assert len(tabs) == 5 and all(tabs), tabs
    wait_until(lambda: all(ui.session.js(
        f"const t = {TERM % 'arguments[0]'}; const b = t.buffer.active;"
        "return b.getLine(b.baseY + b.cursorY).translateToString(true).includes('$')", tab) for tab in tabs),
        timeout=60, what="a prompt in every pane")
    return tabs


def main():
    reason = unavailable_reason()
    if reason:
        sys.exit(reason)
    mb = float(sys.argv[1]) if len(sys.argv) > 1 else 25
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    if rounds < 2 or rounds % 2:
        sys.exit("rounds: an even number, so each side goes first as often")
    size = int(mb * 1_000_000)
    quiet_selenium()
    workspace = Workspace()
    sshd = Sshd()
    app = None
    try:
        app = AppSession(workspace).wait_ready()
        app.driver.set_script_timeout(3600)
        profile = create_logged_in_profile(app, STRONG, name="Bench")
        server = add_loopback_server(app, sshd, name="bench")
        ui = Workbench(app).reload_and_log_in(profile["id"])
        tabs = five_panes(ui, server)
        streaming, echo = tabs[:4], tabs[4]
        root = app.driver_proc.pid
        idle_pss = process_tree_pss_kib(root)
        print(f"5 panes on one sshd; {len(streaming)} stream {size / 1e6:.0f} MB each; {rounds} rounds taking turns",
              flush=True)

        idle = app.js_async(ECHO, echo, 200, False, 20)
        loaded, pane_ms, pane_bytes, memory_ms, memory_bytes, peak = [], [0.0] * 4, [0] * 4, 0.0, 0, 0
        for n in range(rounds):
            for which in (["streams", "memory"] if n % 2 == 0 else ["memory", "streams"]):
                if which == "memory":
                    r = app.js_async(FROM_MEMORY, streaming[0], LINE, size)
                    memory_ms, memory_bytes = memory_ms + r["ms"], memory_bytes + r["bytes"]
                    print(f"round {n + 1}: xterm.js from memory  {r['bytes'] / 1048576 / (r['ms'] / 1000):7.1f} MiB/s",
                          flush=True)
                    continue
                # A marker of this round's own: the last round's is still on the screens.
                marker = f"{MARKER}-{n + 1}"
                command = f"yes '{LINE}' | head -c {size}; echo; echo {marker}"
                with stream_load.PeakSampler(root) as sampler:
                    app.js(START_STREAMS, streaming, command, marker)
                    loaded += app.js_async(ECHO, echo, 50, True, 20)
                    states = wait_until(lambda: (lambda s: s if all(x["ms"] is not None for x in s) else None)(
                        app.js(STREAMS)), timeout=1800, interval=0.2, what="every stream's marker")
                peak = max(peak, sampler.kib)
                for i, s in enumerate(states):
                    pane_ms[i] += s["ms"]
                    pane_bytes[i] += s["bytes"]
                rates = ", ".join(f"{s['bytes'] / 1048576 / (s['ms'] / 1000):.1f}" for s in states)
                print(f"round {n + 1}: 4 streaming panes      {rates} MiB/s", flush=True)

        memory_rate = memory_bytes / memory_ms
        ratios = [pane_bytes[i] / pane_ms[i] / memory_rate for i in range(4)]
        print(f"{'xterm.js from memory (summed)':34}: {memory_rate * 1000 / 1048576:8.1f} MiB/s")
        for i, ratio in enumerate(ratios):
            print(f"{f'pane {i + 1} / xterm.js':34}: {ratio:8.2f}")
        print(f"{'sum of the 4 panes / xterm.js':34}: {sum(ratios):8.2f}  (goal >= 0.8)")
        p50, p99 = percentile(idle, 50), percentile(idle, 99)
        l50, l99 = percentile(loaded, 50), percentile(loaded, 99)
        print(f"{'echo idle':34}: p50 {p50:6.1f} ms, p99 {p99:6.1f} ms  ({len(idle)} keys)")
        print(f"{'echo while 4 panes stream':34}: p50 {l50:6.1f} ms, p99 {l99:6.1f} ms  ({len(loaded)} keys)")
        print(f"{'p99 loaded / idle':34}: {l99 / p99:8.2f}  (goal <= 2, and p99 under 50 ms: "
              f"{'met' if l99 <= 2 * p99 and l99 < 50 else 'MISSED'})")
        print(f"{'PSS of the tree':34}: idle {idle_pss / 1024:.0f} MiB, peak while streaming {peak / 1024:.0f} MiB"
              f"  (goal < 600 MiB: {'met' if peak / 1024 < 600 else 'MISSED'})", flush=True)
    finally:
        if app:
            app.quit()
        sshd.close()
        workspace.close()


if __name__ == "__main__":
    main()
