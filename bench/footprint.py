#!/usr/bin/python3
"""Start-up time and memory of the whole app, against a bare WebKitGTK window of ours (the platform's floor).

Run by hand after a build:  /usr/bin/python3 bench/footprint.py [--runs N]
It starts each program under its own Xvfb through WebKitWebDriver, as the end-to-end tests do, and prints:
  - start: exec to the first screen painted with the page ready (the later of first-contentful-paint and the
    ready mark), from the process's own start time;
  - PSS of the whole process tree (the program, its web and network processes), idle on the first screen;
  - for the app, PSS after login, with five SSH terminal tabs of the connection manager that have each received
    10 MiB of output, and after closing them; then the terminal throughput benchmark, beside it.
Every figure is also printed as a ratio to the bare window's. The SSH part needs root (the test sshd).
PSS splits shared libraries among every process that maps them: run it on a quiet machine (no other WebKit
processes), or the figures come out low and vary.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import k5e2e  # noqa: E402
from k5e2e import AppSession, Workspace, create_logged_in_profile, process_tree_pss_kib, quiet_selenium, wait_until  # noqa: E402
from k5ui import STRONG, Screen  # noqa: E402

BARE = ROOT / "build" / "bench" / "bench_bare_webview"
MiB = 1024 * 1024


def tree_pss(session):
    """PSS of the program and the WebKit processes below it, in MiB, and each process's share."""
    parts = {}
    total = process_tree_pss_kib(session.driver_proc.pid, parts)
    return total / 1024, {k: v / 1024 for k, v in parts.items()}


def start_epoch(pid):
    """The process's start as a Unix time, from its start tick and the boot time."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    ticks = int(stat[stat.rindex(")") + 2:].split()[19])
    with open("/proc/stat") as f:
        btime = next(int(line.split()[1]) for line in f if line.startswith("btime"))
    return btime + ticks / os.sysconf("SC_CLK_TCK")


READY_AT = """
const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
const ready = performance.getEntriesByName('k5-ready')[0];
if (!fcp || !ready) return null;
return (performance.timeOrigin + Math.max(fcp.startTime, ready.startTime)) / 1000;
"""


class Program:
    def __init__(self, binary, browser_name, env=None):
        self.binary, self.browser_name, self.env = binary, browser_name, env or {}

    def start(self, workspace):
        k5e2e.APP, k5e2e.BROWSER_NAME = self.binary, self.browser_name
        session = AppSession(workspace, self.env)
        wait_until(lambda: session.js("return document.documentElement.dataset.k5Ready === '1'"), what="ready",
                   interval=0.01)
        if self.browser_name != "k5-workspace":
            session.js("performance.mark('k5-ready')")  # the bare page has no boot of its own
        ready = wait_until(lambda: session.js(READY_AT), what="first paint", interval=0.01)
        pid = session.app_pid()  # the binary chosen above
        return session, ready - start_epoch(pid)


def settle(seconds=3.0):
    time.sleep(seconds)


def measure_idle(program, runs):
    starts, psses, parts = [], [], None
    for _ in range(runs):
        ws = Workspace()
        try:
            session, start = program.start(ws)
            settle()
            pss, parts = tree_pss(session)
            starts.append(start)
            psses.append(pss)
            session.quit()
        finally:
            ws.close()
    return statistics.median(starts), statistics.median(psses), parts


LINE = "K5 footprint 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MARKER = "K5-FOOTPRINT-END"
TABS = 5


def busy_terminals(program):
    """After login, five SSH terminal tabs opened through the connection manager, each fed 10 MiB of output;
    PSS logged in, with them open, and after closing them."""
    from sshd import Sshd, add_loopback_server, unavailable_reason
    if unavailable_reason():
        return None
    sshd, ws = Sshd(), Workspace()
    try:
        app, _ = program.start(ws)
        profile = create_logged_in_profile(app, STRONG, name="Bench")
        server = add_loopback_server(app, sshd)
        ui = Screen(app).reload_and_log_in(profile["id"])

        def title(n):  # terminal tabs are named after their server
            return server["name"] if n == 1 else f"{server['name']} ({n})"

        settle()
        logged_in, _ = tree_pss(app)

        app.driver.find_element("css selector", f"[data-server-id='{server['id']}']").click()
        command = f"yes '{LINE}' | head -c {10 * MiB}; echo; echo {MARKER}"
        for n in range(1, TABS + 1):
            if n == 1:
                ui.click("Terminal")
            else:
                ui.click("New Tab")
                ui.menu_item("Terminal").click()
            ui.workspace_tab(title(n))
            wait_until(lambda: app.js(SHOWN_PROMPT), what=f"the prompt of terminal {n}")
            app.js(TYPE_IN_SHOWN, command)
        wait_until(lambda: app.js(ALL_DONE, MARKER, TABS, 10 * MiB), timeout=900, what="10 MiB in every terminal")
        settle()
        busy, busy_parts = tree_pss(app)
        for n in range(TABS, 0, -1):
            ui.click(f"Close {title(n)}")
            wait_until(lambda: all(ui.text_of(t) != title(n) for t in ui.all("[data-tab-id]")), what=f"{title(n)} closed")
        settle(12)  # the web process is asked to give memory back every 5 s
        after, after_parts = tree_pss(app)
        app.quit()
        return logged_in, busy, busy_parts, after, after_parts
    finally:
        ws.close()
        sshd.close()


SHOWN = "[...document.querySelectorAll('.k5-terminal')].find((h) => h.offsetParent !== null)?.k5Terminal"
SHOWN_PROMPT = f"""
const t = {SHOWN};
return Boolean(t && t.buffer.active.getLine(t.buffer.active.cursorY).translateToString(true).includes('$'));
"""
TYPE_IN_SHOWN = f"{SHOWN}.input(arguments[0] + '\\r')"
# Every terminal has parsed its 10 MiB and shows the marker on its last lines.
ALL_DONE = """
const [marker, tabs, bytes] = arguments;
const hosts = [...document.querySelectorAll('.k5-terminal')];
return hosts.length === tabs && hosts.every((h) => {
  if (Number(h.dataset.parsed || 0) < bytes) return false;
  const b = h.k5Terminal.buffer.active;
  for (let i = Math.max(0, b.length - h.k5Terminal.rows); i < b.length; i++)
    if (b.getLine(i).translateToString(true) === marker) return true;
  return false;
});
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    quiet_selenium()
    app = Program(ROOT / "build" / "k5-workspace", "k5-workspace")
    bare = Program(BARE, "k5-bare-webview")

    # Also the bare window drawing as the app chooses to where GL renders in software (no compositing): the
    # stricter floor, for reference.
    bare_flat = Program(BARE, "k5-bare-webview", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})

    b_start, b_pss, b_parts = measure_idle(bare, args.runs)
    f_start, f_pss, _ = measure_idle(bare_flat, args.runs)
    a_start, a_pss, a_parts = measure_idle(app, args.runs)
    fmt = "{:<48} {:>10} {:>10}"
    print(fmt.format("figure", "value", "x bare"))
    print(fmt.format("bare window: start (s)", f"{b_start:.3f}", "1.00"))
    print(fmt.format("bare window: idle PSS (MiB)", f"{b_pss:.0f}", "1.00"))
    print(fmt.format("bare window, no compositing: start (s)", f"{f_start:.3f}", f"{f_start / b_start:.2f}"))
    print(fmt.format("bare window, no compositing: idle PSS (MiB)", f"{f_pss:.0f}", f"{f_pss / b_pss:.2f}"))
    print(fmt.format("app: start to first screen ready (s)", f"{a_start:.3f}", f"{a_start / b_start:.2f}"))
    print(fmt.format("app: idle PSS on the first screen (MiB)", f"{a_pss:.0f}", f"{a_pss / b_pss:.2f}"))
    print("   bare: " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(b_parts.items())))
    print("   app:  " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(a_parts.items())))
    print(fmt.format("   app idle / bare without compositing", f"{a_pss / f_pss:.2f}", ""))
    rounds = []
    for _ in range(args.runs):
        busy = busy_terminals(app)
        if busy is None:
            print("(five busy terminals: skipped, the test sshd needs root)")
            return
        rounds.append(busy)
    # The median round by its after-closing ratio; WebKit gives a burst's memory back on its own schedule, so
    # every round's ratio is printed too.
    rounds.sort(key=lambda r: r[3] / r[0])
    logged_in, busy_pss, busy_parts, after, after_parts = rounds[len(rounds) // 2]
    print(fmt.format("app: logged in, idle (MiB)", f"{logged_in:.0f}", f"{logged_in / b_pss:.2f}"))
    print(fmt.format("app: five terminals with 10 MiB each (MiB)", f"{busy_pss:.0f}", f"{busy_pss / b_pss:.2f}"))
    print("   busy: " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(busy_parts.items())))
    print(fmt.format("app: after closing them (MiB)", f"{after:.0f}", f"{after / b_pss:.2f}"))
    print("   after: " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(after_parts.items())))
    print(fmt.format("   after closing / logged in", f"{after / logged_in:.2f}", ""))
    print("   every round: " + ", ".join(f"{r[3] / r[0]:.2f}" for r in rounds)
          + "; busy " + ", ".join(f"{r[1]:.0f}" for r in rounds) + " MiB")
    # Lower memory must not cost the terminals their speed.
    print("terminal throughput (bench_terminal_stream.py 50):", flush=True)
    subprocess.run([sys.executable, str(ROOT / "bench" / "bench_terminal_stream.py"), "50"], check=False)


if __name__ == "__main__":
    main()
