"""Terminal throughput of the real app: an SSH session writes a stream of text into a terminal tab, timed until
xterm.js has parsed its last byte, beside xterm.js's own parse rate for the same bytes fed from memory in the
same page and the same terminal. Run by hand as root (it starts sshd and adds the test user):

    /usr/bin/python3 bench/bench_terminal_stream.py [MiB]      (default 100)

The goal: a ratio of at least 0.8 (the bridge and the page must not be the bottleneck). The last figures, an
SSH session into a bare listener and OpenSSH's `ssh -tt` beside it, are bound by the server's pty; the bridge
alone, without a pty in front, is bench_event_bridge's figure (goal: 5 times xterm.js's rate)."""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from k5e2e import AppSession, Workspace, create_logged_in_profile, quiet_selenium, wait_until  # noqa: E402
from k5ui import STRONG  # noqa: E402
from sshd import USER, Sshd, add_loopback_server, make_key, unavailable_reason  # noqa: E402

LINE = "K5 bench 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MARKER = "K5-BENCH-END"

# In the page: types the command through the emulator, then waits for the marker at the bottom of the screen.
STREAM = """
const term = document.querySelector('[data-terminal-session] .k5-terminal').k5Terminal;
const host = term.element.parentElement;
const parsedBefore = Number(host.dataset.parsed || 0);
const marker = arguments[1];
const t0 = performance.now();
term.input(arguments[0] + '\\r');
const seen = () => {
  const b = term.buffer.active;
  for (let i = Math.max(0, b.length - term.rows); i < b.length; i++) {
    if (b.getLine(i).translateToString(true) === marker) return true;
  }
  return false;
};
const poll = () => {
  if (seen()) done({ ms: performance.now() - t0, bytes: Number(host.dataset.parsed) - parsedBefore });
  else setTimeout(poll, 20);
};
poll();
"""

# In the page: the same stream on a session of its own, counted by a bare listener.
BRIDGE_ONLY = """
const bridge = window.__K5_BRIDGE__;
const [serverId, command, total] = arguments;
bridge.invoke('ssh_connect', { serverId }).then(async (id) => {
  await new Promise((r) => setTimeout(r, 1000));
  let bytes = 0, t0 = 0;
  const stop = bridge.listen('ssh-output-' + id, (b) => {
    bytes += b.length;
    if (t0 && bytes >= total) {
      stop();
      bridge.invoke('ssh_disconnect', { sessionId: id });
      done({ ms: performance.now() - t0, bytes });
    }
  });
  bytes = 0;
  t0 = performance.now();
  bridge.invoke('ssh_send_input', { sessionId: id, data: Array.from(new TextEncoder().encode(command + '\\n')) });
});
"""

# In the page: the same amount of the same text, as the pty sends it (CR LF), straight into the same emulator.
FROM_MEMORY = (Path(__file__).resolve().parent / "xterm_from_memory.js").read_text() + """
const term = document.querySelector('[data-terminal-session] .k5-terminal').k5Terminal;
const total = arguments[1];
xtermFromMemory(term, new TextEncoder().encode(arguments[0] + '\\r\\n'), total).then((ms) => done({ ms, bytes: total }));
"""


def openssh_pty_rate(workspace, sshd, command):
    """MiB/s of OpenSSH's client reading the same command's output through a pty, its login included."""
    key = make_key(workspace.root / "bench_key")
    sshd.authorize(f"{key}.pub")
    started = time.monotonic()
    out = subprocess.run(["ssh", "-tt", "-i", str(key), "-o", "StrictHostKeyChecking=no", "-o",
                          "UserKnownHostsFile=/dev/null", "-p", str(sshd.port), f"{USER}@127.0.0.1", command],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    return len(out) / (1024 * 1024) / (time.monotonic() - started)


def main():
    reason = unavailable_reason()
    if reason:
        sys.exit(reason)
    mib = float(sys.argv[1]) if len(sys.argv) > 1 else 100
    size = int(mib * 1024 * 1024)
    quiet_selenium()
    workspace = Workspace()
    sshd = Sshd()
    app = None
    try:
        app = AppSession(workspace).wait_ready()
        app.driver.set_script_timeout(3600)
        profile = create_logged_in_profile(app, STRONG, name="Bench")
        server = add_loopback_server(app, sshd, name="bench")
        # Through the screens, as a user opens it.
        from k5ui import Screen
        ui = Screen(app).reload_and_log_in(profile["id"])
        app.driver.find_element("css selector", f"[data-server-id='{server['id']}']").click()
        ui.click("Terminal")
        ui.one("[data-terminal-session] .k5-terminal")
        wait_until(lambda: app.js("const t = document.querySelector('.k5-terminal').k5Terminal;"
                                  "return t && t.buffer.active.getLine(t.buffer.active.cursorY).translateToString(true).includes('$')"),
                   what="the prompt")

        command = f"yes '{LINE}' | head -c {size}; echo; echo {MARKER}"

        def rate(r):
            return r["bytes"] / (1024 * 1024) / (r["ms"] / 1000)

        def show(label, r):
            print(f"{label:34}: {rate(r):8.1f} MiB/s  ({r['bytes'] / 1048576:.1f} MiB in {r['ms'] / 1000:.2f} s)", flush=True)

        print(f"payload: {size / 1048576:.0f} MiB of text", flush=True)
        streamed = app.js_async(STREAM, command, MARKER)
        show("SSH session -> bridge -> xterm.js", streamed)
        memory = app.js_async(FROM_MEMORY, LINE, streamed["bytes"])
        show("xterm.js alone, from memory", memory)
        print(f"{'ratio':34}: {rate(streamed) / rate(memory):8.2f}  (goal >= 0.8)", flush=True)
        try:
            bridge = app.js_async(BRIDGE_ONLY, server["id"], command, size)
            show("SSH session -> bare listener", bridge)
            print(f"{'bare listener / xterm.js':34}: {rate(bridge) / rate(memory):8.2f}  (pty-bound; see bench_event_bridge)",
                  flush=True)
        except Exception as error:  # noqa: BLE001 - the figure is a diagnostic only
            print(f"SSH session -> bare listener: failed ({type(error).__name__})")
        try:
            print(f"{'OpenSSH ssh -tt, same command':34}: {openssh_pty_rate(workspace, sshd, command):8.1f} MiB/s", flush=True)
        except subprocess.CalledProcessError as error:
            print(f"OpenSSH ssh -tt: failed (exit status {error.returncode})")
    finally:
        if app:
            app.quit()
        sshd.close()
        workspace.close()


if __name__ == "__main__":
    main()
