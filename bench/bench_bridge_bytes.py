#!/usr/bin/python3
"""Bytes across the bridge through the real app, against the engine's own floor measured in the same page
and run: JSON.parse of the JSON text of the same bytes as an array of numbers. Measures 8 MiB read
("read_local_file_bytes"), 8 MiB written ("write_local_file"), and a stream of output events carrying
8 MiB into a page listener (an SSH session printing random bytes in a raw terminal; a local shell when
there is no sshd). Prints each time and its ratio to the floor. Run by hand: /usr/bin/python3 bench/bench_bridge_bytes.py"""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from k5e2e import AppSession, Workspace, create_logged_in_profile, quiet_selenium, wait_until  # noqa: E402
from sshd import Sshd, add_loopback_server, unavailable_reason  # noqa: E402

SIZE = 8 * 1024 * 1024
PASSWORD = "Passw0rdX"
ROUNDS = 3

FLOOR = """
const size = arguments[0];
const bytes = new Array(size);
for (let i = 0; i < size; i++) bytes[i] = (i * 2654435761 >>> 24) & 255;
const text = JSON.stringify(bytes);
const t0 = performance.now();
const back = JSON.parse(text);
done([performance.now() - t0, back.length]);
"""

READ = """
const t0 = performance.now();
window.__K5_BRIDGE__.invoke("read_local_file_bytes", { path: arguments[0] })
  .then((b) => done([performance.now() - t0, b.length]), (e) => done([-1, String(e)]));
"""

WRITE = """
const [path, size] = arguments;
const content = new Array(size);
for (let i = 0; i < size; i++) content[i] = (i * 40503) & 255;
const t0 = performance.now();
window.__K5_BRIDGE__.invoke("write_local_file", { path, content })
  .then(() => done([performance.now() - t0, size]), (e) => done([-1, String(e)]));
"""

# Counts the bytes after the start mark; answers the time from the first to the last byte.
STREAM_LISTEN = """
const name = arguments[0];
window.__k5b = { got: 0, started: false, t0: 0, t1: 0, events: 0, carry: "" };
window.__K5_BRIDGE__.listen(name, (payload) => {
  const s = window.__k5b;
  const n = payload.length;
  if (!s.started) {
    const head = typeof payload === "string" ? payload : String.fromCharCode(...payload.slice(0, 4096));
    s.carry += head;
    const at = s.carry.indexOf("GO-2\\n");
    if (at < 0) return;
    s.started = true;
    s.t0 = performance.now();
    s.got = s.carry.length - at - 5;
    return;
  }
  s.events += 1;
  s.got += n;
  s.t1 = performance.now();
});
"""


def ratio_line(what, ms, floor_ms):
    return f"{what:<34} {ms:8.0f} ms   x{ms / floor_ms:.2f} of JSON.parse (goal <= 1.5)"


def main():
    quiet_selenium()
    workspace = Workspace()
    sshd = None
    app = None
    try:
        app = AppSession(workspace).wait_ready()
        path = str(workspace.root / "bench.bin")
        with open(path, "wb") as f:
            f.write(os.urandom(SIZE))
        floors, reads, writes = [], [], []
        for _ in range(ROUNDS):
            floors.append(app.js_async(FLOOR, SIZE)[0])
            ms, n = app.js_async(READ, path)
            assert n == SIZE, n
            reads.append(ms)
            ms, n = app.js_async(WRITE, str(workspace.root / "written.bin"), SIZE)
            assert n == SIZE, n
            writes.append(ms)
        floor = min(floors)
        print(f"JSON.parse of 8 MiB as an array of numbers (floor): {floor:.0f} ms")
        print(ratio_line("read_local_file_bytes 8 MiB", min(reads), floor))
        print(ratio_line("write_local_file 8 MiB", min(writes), floor))

        if not unavailable_reason():
            sshd = Sshd()
            create_logged_in_profile(app, PASSWORD, name="Bench")
            server = add_loopback_server(app, sshd)
            source = "SSH session"
        else:
            source = "local shell"
        streams = []
        for _ in range(ROUNDS):
            line = f"stty raw -echo; echo GO-$((1+1)); head -c {SIZE} /dev/urandom; sleep 60\n"
            if sshd:
                session = app.invoke("ssh_connect", {"serverId": server["id"]})
                name = f"ssh-output-{session}"
                app.js(STREAM_LISTEN, name)
                app.invoke("ssh_send_input", {"sessionId": session, "data": list(line.encode())})
            else:
                session = app.invoke("local_shell_start", {"cols": 100, "rows": 30})
                name = f"local-shell-output-{session}"
                app.js(STREAM_LISTEN, name)
                app.invoke("local_shell_input", {"sessionId": session, "data": line})
            wait_until(lambda: app.js("return window.__k5b.got") >= SIZE, timeout=300, interval=0.1,
                       what="the streamed bytes")
            s = app.js("return window.__k5b")
            streams.append((s["t1"] - s["t0"], s["events"]))
            if sshd:
                app.invoke("ssh_disconnect", {"sessionId": session})
            else:
                app.invoke("local_shell_stop", {"sessionId": session})
        ms, events = min(streams)
        print(ratio_line(f"output events 8 MiB ({source})", ms, floor) + f"   ({events} events, "
              f"{SIZE / events / 1024:.0f} KiB each)")
    finally:
        if app:
            app.quit()
        if sshd:
            sshd.close()
        workspace.close()


if __name__ == "__main__":
    main()
