#!/usr/bin/python3
"""Ten SSH sessions and ten local shells each printing about 20 MB at once, through the real app: every
byte must arrive in order. Prints the process tree's PSS (app and WebKit processes) at idle, at its peak
and after the sessions ended, as ratios to idle. Run by hand as root (the SSH part needs sshd and a test
user): /usr/bin/python3 bench/bench_stream_memory.py"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import stream_load  # noqa: E402
from k5e2e import AppSession, Workspace, process_tree_pss_kib, quiet_selenium  # noqa: E402
from sshd import Sshd, unavailable_reason  # noqa: E402

LAST = 2_700_000  # seq 1 LAST prints about 20 MB


def main():
    quiet_selenium()
    workspace = Workspace()
    sshd = None
    app = None
    try:
        app = AppSession(workspace).wait_ready()
        if not unavailable_reason():
            sshd = Sshd()
        else:
            print(f"SSH part skipped: {unavailable_reason()}")
        shells, sessions = stream_load.open_sessions(app, sshd)
        time.sleep(2)
        elapsed, idle, peak, states = stream_load.run(app, shells, sessions, LAST)
        total = sum(s["bytes"] for s in states.values())
        stream_load.close_sessions(app, shells, sessions)
        app.js("window.__k5q = {}")
        time.sleep(5)
        after_parts = {}
        after = process_tree_pss_kib(app.driver_proc.pid, after_parts)
        mib = lambda kib: kib / 1024  # noqa: E731
        print(f"sessions: {len(shells)} local shells + {len(sessions)} SSH, {total / 1e6:.0f} MB in {elapsed:.1f} s "
              f"({total / 1e6 / elapsed:.1f} MB/s), every number in order")
        print(f"PSS idle {mib(idle):.0f} MiB, peak {mib(peak):.0f} MiB (x{peak / idle:.2f} of idle), "
              f"after {mib(after):.0f} MiB (x{after / idle:.2f} of idle)")
        print(f"at the peak, KiB: {stream_load.run.peak_by_process}; after: {after_parts}")
        print(f"goal: peak under 600 MiB: {'met' if mib(peak) < 600 else 'MISSED'}; "
              f"after within 20% of idle: {'met' if after <= idle * 1.2 else 'MISSED'}")
    finally:
        if app:
            app.quit()
        if sshd:
            sshd.close()
        workspace.close()


if __name__ == "__main__":
    main()
