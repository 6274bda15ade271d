"""Terminal throughput of the real app: an SSH session writes a stream of text into a terminal tab, timed until
xterm.js has parsed its last byte, beside xterm.js's own parse rate for the same bytes fed from memory in the
same page and the same terminal. Run by hand as root (it starts sshd and adds the test user):

    /usr/bin/python3 bench/bench_terminal_stream.py [MiB] [rounds]     (defaults 100 and 2)

The goal: a ratio of at least 0.8 (the bridge and the page must not be the bottleneck). The two are measured in
an even number of rounds, taking turns at going first, and the ratio is of their summed times. Then the tab is
hidden (a local terminal opens over it) and shown again, in rounds: the page times the core's replay of its
10,000 lines of scrollback from the write to xterm.js's callback (goal: 150 ms). The last figures, an
SSH session into a bare listener and OpenSSH's `ssh -tt` beside it, are bound by the server's pty; the bridge
alone, without a pty in front, is bench_event_bridge's figure (goal: 5 times xterm.js's rate)."""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from k5e2e import AppSession, Workspace, create_logged_in_profile, quiet_selenium, wait_until  # noqa: E402
from k5ui import STRONG, Screen  # noqa: E402
from sshd import USER, Sshd, add_loopback_server, make_key, unavailable_reason  # noqa: E402

LINE = "K5 bench 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MARKER = "K5-BENCH-END"
# The cipher our client settles on with OpenSSH's server (the first of its list): the peer is run with it too.
CIPHER = "aes256-gcm@openssh.com"

# In the page: types the command through the emulator, then waits for the marker at the bottom of the screen.
STREAM = """
const term = document.querySelector('[data-terminal-session] .k5-terminal').k5Terminal;
const host = term.element.parentElement;
const parsedBefore = Number(host.dataset.parsed || 0);
const marker = arguments[1];
// The last stream's marker may still be on screen (two streams in a row when the rounds alternate).
term.clear();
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


# In the page: times the next write into the terminal that starts with a full reset (the core's replay) until
# xterm.js has parsed it.
TIME_REPLAY = """
const term = document.querySelector(`[data-terminal-session='${arguments[0]}'] .k5-terminal`).k5Terminal;
const write = term.write;
window.k5Replay = null;
term.write = function (data, callback) {
  const head = typeof data === 'string' ? [data.charCodeAt(0), data.charCodeAt(1)] : [data[0], data[1]];
  if (head[0] !== 0x1b || head[1] !== 0x63) return write.call(this, data, callback);
  term.write = write;
  const t0 = performance.now();
  return write.call(this, data, () => {
    const ms = performance.now() - t0;
    const lines = term.buffer.normal.length;
    if (callback) callback();
    // The same bytes into a terminal of the same size that nobody sees: xterm.js's parse alone.
    const bare = new term.constructor({ cols: term.cols, rows: term.rows, scrollback: term.options.scrollback,
                                        convertEol: true });
    const t1 = performance.now();
    bare.write(data, () => {
      window.k5Replay = { ms, bare: performance.now() - t1, bytes: data.length, lines };
      bare.dispose();
    });
  });
};
"""


def select_tab(app, tab_id):
    app.driver.find_element("css selector", f"[role=tab][data-tab-id='{tab_id}']").click()


def replay_times(app, ui, session, rounds):
    """Hides the terminal behind a second one of the same server and shows it again, `rounds` times: the
    page's replay times."""
    tab = app.js("return document.querySelector('[role=tab][data-tab-id][aria-selected=true]').dataset.tabId")
    ui.click("New Tab")
    wait_until(lambda: app.driver.find_elements("xpath", "//*[@role='menuitem'][starts-with(normalize-space(.), 'Terminal')]"),
               what="the new tab menu")[0].click()
    other = wait_until(lambda: app.js("return [...document.querySelectorAll('[role=tab][data-tab-id]')]"
                                      ".map((t) => t.dataset.tabId).find((id) => id !== arguments[0])", tab),
                       what="a second tab")
    times = []
    for _ in range(rounds):
        select_tab(app, other)
        time.sleep(0.5)  # the page tells the core the terminal is hidden
        app.js(TIME_REPLAY, session)
        select_tab(app, tab)
        times.append(wait_until(lambda: app.js("return window.k5Replay"), timeout=30, interval=0.01,
                                what="the replay parsed"))
    return times


def openssh_pty_rate(workspace, sshd, command):
    """MiB/s of OpenSSH's client reading the same command's output through a pty, its login included."""
    key = make_key(workspace.root / "bench_key")
    sshd.authorize(f"{key}.pub")
    started = time.monotonic()
    out = subprocess.run(["ssh", "-tt", "-c", CIPHER, "-i", str(key), "-o", "StrictHostKeyChecking=no", "-o",
                          "UserKnownHostsFile=/dev/null", "-p", str(sshd.port), f"{USER}@127.0.0.1", command],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    return len(out) / (1024 * 1024) / (time.monotonic() - started)


def main():
    reason = unavailable_reason()
    if reason:
        sys.exit(reason)
    mib = float(sys.argv[1]) if len(sys.argv) > 1 else 100
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    if rounds < 2 or rounds % 2:
        sys.exit("rounds: an even number, so each side goes first as often")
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
        ui = Screen(app).reload_and_log_in(profile["id"])
        app.driver.find_element("css selector", f"[data-server-id='{server['id']}']").click()
        ui.click("Terminal")
        ui.one("[data-terminal-session] .k5-terminal")
        wait_until(lambda: app.js("const t = document.querySelector('.k5-terminal').k5Terminal;"
                                  "return t && t.buffer.active.getLine(t.buffer.active.cursorY).translateToString(true).includes('$')"),
                   what="the prompt")
        session = app.js("return document.querySelector('[data-terminal-session]').dataset.terminalSession")

        command = f"yes '{LINE}' | head -c {size}; echo; echo {MARKER}"

        def rate(r):
            return r["bytes"] / (1024 * 1024) / (r["ms"] / 1000)

        def show(label, r):
            print(f"{label:34}: {rate(r):8.1f} MiB/s  ({r['bytes'] / 1048576:.1f} MiB in {r['ms'] / 1000:.2f} s)", flush=True)

        print(f"payload: {size / 1048576:.0f} MiB of text, {rounds} rounds taking turns at going first", flush=True)
        streamed_ms = memory_ms = streamed_bytes = memory_bytes = 0
        for n in range(rounds):
            order = ["stream", "memory"] if n % 2 == 0 else ["memory", "stream"]
            for which in order:
                if which == "stream":
                    r = app.js_async(STREAM, command, MARKER)
                    show(f"round {n + 1}: SSH -> bridge -> xterm.js", r)
                    streamed_ms, streamed_bytes = streamed_ms + r["ms"], streamed_bytes + r["bytes"]
                else:
                    r = app.js_async(FROM_MEMORY, LINE, size)
                    show(f"round {n + 1}: xterm.js from memory", r)
                    memory_ms, memory_bytes = memory_ms + r["ms"], memory_bytes + r["bytes"]
        ratio = (streamed_bytes / streamed_ms) / (memory_bytes / memory_ms)
        print(f"{'ratio (summed rounds)':34}: {ratio:8.2f}  (goal >= 0.8)", flush=True)

        # The tab ends with a full scrollback of the stream's lines.
        app.js_async(STREAM, f"yes '{LINE}' | head -n 12000; echo {MARKER}", MARKER)
        replays = replay_times(app, ui, session, max(rounds, 4))
        ms = sorted(r["ms"] for r in replays)
        bare = sorted(r["bare"] for r in replays)
        print(f"{'replay of a hidden tab':34}: median {ms[len(ms) // 2]:.0f} ms, slowest {ms[-1]:.0f} ms "
              f"({replays[0]['bytes'] / 1024:.0f} KiB, {replays[0]['lines']} lines; goal 150 ms)", flush=True)
        print(f"{'same bytes, unseen xterm.js':34}: median {bare[len(bare) // 2]:.0f} ms", flush=True)
        try:
            bridge = app.js_async(BRIDGE_ONLY, server["id"], command, size)
            show("SSH session -> bare listener", bridge)
            print(f"{'bare listener / xterm.js':34}: {rate(bridge) / (memory_bytes / 1048576 / (memory_ms / 1000)):8.2f}"
                  "  (pty-bound; see bench_event_bridge)", flush=True)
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
