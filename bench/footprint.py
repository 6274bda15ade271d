#!/usr/bin/python3
"""Start-up time and memory of the whole app, against a bare WebKitGTK window of ours (the platform's floor).

Run by hand after a build:  /usr/bin/python3 bench/footprint.py [--runs N]
It starts each program under its own Xvfb through WebKitWebDriver, as the end-to-end tests do, and prints:
  - start: exec to the first screen painted with the page ready (the later of first-contentful-paint and the
    ready mark), from the process's own start time;
  - PSS of the whole process tree (the program, its web and network processes), idle on the first screen;
  - for the app, PSS after login with five SSH terminals that have each received 10 MiB, and after closing them.
Every figure is also printed as a ratio to the bare window's. The SSH part needs root (the test sshd).
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import k5e2e  # noqa: E402
from k5e2e import AppSession, Workspace, quiet_selenium, wait_until  # noqa: E402

BARE = ROOT / "build" / "bench" / "bench_bare_webview"
MiB = 1024 * 1024
PASSWORD = "Bench-pass-1"


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            found.append(int(entry))
    return found


def tree(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children(p))
    return out


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def tree_pss(root_pid):
    parts = {}
    for p in tree(root_pid):
        parts[comm(p)] = parts.get(comm(p), 0) + pss_kib(p)
    return sum(parts.values()) / 1024, {k: v / 1024 for k, v in parts.items()}


def start_epoch(pid):
    """The process's start as a Unix time, from its start tick and the boot time."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    ticks = int(stat[stat.rindex(")") + 2:].split()[19])
    with open("/proc/stat") as f:
        btime = next(int(line.split()[1]) for line in f if line.startswith("btime"))
    return btime + ticks / os.sysconf("SC_CLK_TCK")


def program_pid(session, binary):
    for p in tree(session.driver_proc.pid):
        try:
            if os.readlink(f"/proc/{p}/exe") == str(binary):
                return p
        except OSError:
            pass
    raise RuntimeError(f"{binary} is not running under the driver")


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
        pid = program_pid(session, self.binary)
        return session, pid, ready - start_epoch(pid)


def settle(seconds=3.0):
    time.sleep(seconds)


def measure_idle(program, runs):
    starts, psses, parts = [], [], None
    for _ in range(runs):
        ws = Workspace()
        try:
            session, pid, start = program.start(ws)
            settle()
            pss, parts = tree_pss(pid)
            starts.append(start)
            psses.append(pss)
            session.quit()
        finally:
            ws.close()
    return statistics.median(starts), statistics.median(psses), parts


def busy_terminals(program):
    """After login, five SSH sessions that each print 10 MiB; PSS with them open and after closing them."""
    from sshd import PASSWORD as SSH_PASSWORD, USER as SSH_USER, Sshd, unavailable_reason
    if unavailable_reason():
        return None
    sshd, ws = Sshd(), Workspace()
    try:
        session, pid, _ = program.start(ws)
        app = session
        app.invoke("create_profile", {"displayName": "Bench", "password": PASSWORD, "migrateLegacy": False})
        app.invoke("authenticate", {"password": PASSWORD})
        server = app.invoke("create_server", {"server": {
            "name": "loopback", "host": "127.0.0.1", "port": sshd.port, "username": SSH_USER,
            "authType": "password", "protocol": "ssh", "password": SSH_PASSWORD}})
        settle()
        logged_in, _ = tree_pss(pid)
        sessions = open_terminals(app, server["id"], 5)
        command = f"head -c {10 * MiB // 4 * 3} /dev/urandom | base64 -w 0; echo; echo done-$((6*7))\n"
        for s in sessions:
            app.invoke("ssh_send_input", {"sessionId": s, "data": list(command.encode())})
        wait_until(lambda: all(received(app, s) >= 10 * MiB for s in sessions), timeout=600, what="10 MiB each")
        settle()
        busy, busy_parts = tree_pss(pid)
        close_terminals(app, sessions)
        settle(5)
        after, _ = tree_pss(pid)
        session.quit()
        return logged_in, busy, busy_parts, after
    finally:
        ws.close()
        sshd.close()


def open_terminals(app, server_id, count):
    """SSH sessions whose output a page listener consumes, as a terminal tab's would."""
    sessions = [app.invoke("ssh_connect", {"serverId": server_id}) for _ in range(count)]
    app.js("window.__k5bytes = window.__k5bytes || {};"
           "for (const id of arguments[0]) { window.__k5bytes[id] = 0;"
           "  window.__K5_BRIDGE__.listen('ssh-output-' + id, (b) => { window.__k5bytes[id] += b.length; }); }",
           sessions)
    return sessions


def received(app, session_id):
    return app.js("return window.__k5bytes[arguments[0]]", session_id)


def close_terminals(app, sessions):
    for s in sessions:
        app.invoke("ssh_disconnect", {"sessionId": s})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    quiet_selenium()
    app = Program(ROOT / "build" / "k5-workspace", "k5-workspace")
    bare = Program(BARE, "k5-bare-webview")

    b_start, b_pss, b_parts = measure_idle(bare, args.runs)
    a_start, a_pss, a_parts = measure_idle(app, args.runs)
    fmt = "{:<46} {:>10} {:>10}"
    print(fmt.format("figure", "value", "x bare"))
    print(fmt.format("bare window: start (s)", f"{b_start:.3f}", "1.00"))
    print(fmt.format("bare window: idle PSS (MiB)", f"{b_pss:.0f}", "1.00"))
    print(fmt.format("app: start to first screen ready (s)", f"{a_start:.3f}", f"{a_start / b_start:.2f}"))
    print(fmt.format("app: idle PSS on the first screen (MiB)", f"{a_pss:.0f}", f"{a_pss / b_pss:.2f}"))
    print("   bare: " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(b_parts.items())))
    print("   app:  " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(a_parts.items())))
    busy = busy_terminals(app)
    if busy is None:
        print("(five busy terminals: skipped, the test sshd needs root)")
        return
    logged_in, busy_pss, busy_parts, after = busy
    print(fmt.format("app: logged in, idle (MiB)", f"{logged_in:.0f}", f"{logged_in / b_pss:.2f}"))
    print(fmt.format("app: five terminals with 10 MiB each (MiB)", f"{busy_pss:.0f}", f"{busy_pss / b_pss:.2f}"))
    print("   busy: " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(busy_parts.items())))
    print(fmt.format("app: after closing them (MiB)", f"{after:.0f}", f"{after / b_pss:.2f}"))
    print(fmt.format("   after closing / logged in", f"{after / logged_in:.2f}", ""))


if __name__ == "__main__":
    main()
