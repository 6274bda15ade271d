#!/usr/bin/python3
"""Ten SSH terminal tabs and ten local terminal tabs, opened through the screens as a user opens them, each
printing about 20 MB at once. The terminal on screen parses it in its xterm.js emulator, and every number must
reach the emulator's buffer, once and in order: every 500 lines the generator prints a private OSC mark, and
the emulator's handler for it checks the 500 lines above the cursor against the numbers expected. The hidden
tabs' output is kept by the core; once the generators have ended, each hidden tab of the shown workspace is
shown in turn and its replay must hold the last 500 numbers in order (the time from the click to those lines drawn is its replay
time, with the scrollback full). Prints the process tree's PSS (the app, the WebKit web and network processes)
at idle, at its peak, after the stream with every tab still open, and after the tabs closed. Run by hand as
root (the SSH part needs sshd and a test user):

    /usr/bin/python3 bench/bench_stream_memory.py [--panes] [tabs of each kind (10)] [numbers per tab (2700000)]

With --panes the SSH workspace is split into four panes through its toolbar, each with a terminal of its own,
and shown last: four terminals parse on screen, the other tabs are hidden.

The goals: a peak under 600 MiB; after the stream, at most 1.2 times idle plus the scrollback the tabs hold;
a replay within 150 ms."""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import stream_load  # noqa: E402
from k5e2e import AppSession, Workspace, create_logged_in_profile, process_tree_pss_kib, quiet_selenium, wait_until  # noqa: E402
from k5ui import STRONG, Screen  # noqa: E402
from sshd import Sshd, add_loopback_server, unavailable_reason  # noqa: E402

BLOCK = 500  # lines between two marks: well inside the emulator's scrollback
MARK = 5379  # the private OSC number of the marks

# Prints 1..last, a line each, with a mark after every BLOCK lines and after the last, then an end mark.
GENERATOR = ("seq 1 {last} | awk '{{print}} NR%{block}==0{{printf \"\\033]{mark};%d\\007\", NR}} "
             "END{{if (NR%{block}) printf \"\\033]{mark};%d\\007\", NR; printf \"\\033]{mark};end\\007\"}}'")

# In the page: a handler for the marks on every terminal tab, checking the lines the emulator holds.
CHECK = """
const [last, mark] = arguments;
window.__k5check = [...document.querySelectorAll('[data-terminal-session] .k5-terminal')]
  .filter((host) => host.offsetParent !== null).map((host) => {
  const term = host.k5Terminal;
  const cell = term.buffer.active.getNullCell();
  const st = { session: host.closest('[data-terminal-session]').dataset.terminalSession, next: 1, bad: null, done: false };
  term.parser.registerOscHandler(mark, (data) => {
    if (st.bad || st.done) return true;
    const b = term.buffer.active;
    if (data === 'end') {
      if (st.next === last + 1) st.done = true;
      else st.bad = 'ended before ' + st.next;
      return true;
    }
    const n = Number(data);
    const y = b.baseY + b.cursorY;
    if (b.cursorX !== 0 || !(n >= st.next) || n - st.next >= y) {
      st.bad = 'mark ' + data + ' at column ' + b.cursorX + ', expected from ' + st.next;
      return true;
    }
    // Cell by cell into one reused cell: the check must not make the page's garbage.
    for (let v = st.next, at = y - (n - st.next + 1); v <= n; v++, at++) {
      const line = b.getLine(at);
      let len = 1;
      for (let p = 10; p <= v; p *= 10) len++;
      let ok = !!line && !line.getCell(len, cell)?.getCode();
      for (let x = len - 1, rest = v; ok && x >= 0; x--, rest = Math.floor(rest / 10))
        ok = line.getCell(x, cell)?.getCode() === 48 + (rest % 10);
      if (!ok) {
        st.bad = 'line of ' + v + ' reads ' + JSON.stringify(line?.translateToString(true));
        return true;
      }
    }
    st.next = n + 1;
    return true;
  });
  return st;
});
return window.__k5check.length;
"""

STATES = "return window.__k5check.map((s) => ({ session: s.session, next: s.next, bad: s.bad, done: s.done }))"

# In the page: runs the generator in every terminal tab, typed through its emulator.
START = """
for (const host of document.querySelectorAll('[data-terminal-session] .k5-terminal')) host.k5Terminal.input(arguments[0] + '\\r');
"""

PARSED = ("return [...document.querySelectorAll('[data-terminal-session] .k5-terminal')]"
          ".reduce((n, host) => n + Number(host.dataset.parsed || 0), 0)")

# The KiB the shown emulators' buffers hold: xterm.js keeps a line's cells in 3 32-bit words each.
SHOWN_BUFFERS = ("return [...document.querySelectorAll('[data-terminal-session] .k5-terminal')]"
                 ".filter((host) => host.offsetParent !== null)"
                 ".reduce((n, host) => n + host.k5Terminal.buffer.active.length * host.k5Terminal.cols * 12 / 1024, 0)")

# The shown terminals with a prompt, and those shown (a hidden one's buffer is let go).
PROMPTS = ("const shown = [...document.querySelectorAll('[data-terminal-session] .k5-terminal')]"
           ".filter((host) => host.offsetParent !== null);"
           "return [shown.filter((host) => {"
           " const b = host.k5Terminal.buffer.active; return b.getLine(b.baseY + b.cursorY).translateToString(true).trim() !== ''; }).length,"
           " shown.length]")


# In the page: whether the shown terminal `session` holds the numbers last-BLOCK+1..last in order, the last one
# just above the cursor's line.
REPLAYED = """
const [session, last, block] = arguments;
const host = document.querySelector(`[data-terminal-session='${session}'] .k5-terminal`);
if (!host || host.offsetParent === null) return false;
const b = host.k5Terminal.buffer.active;
const y = b.baseY + b.cursorY;
for (let at = y - 1, v = last; v > last - block; at--, v--) {
  const line = b.getLine(at);
  if (!line || line.translateToString(true) !== String(v)) return false;
}
return true;
"""


def generators_running(last):
    """Whether any generator of this run still runs (its output may still be on its way)."""
    return subprocess.run(["pgrep", "-f", f"seq 1 {last}"], stdout=subprocess.DEVNULL).returncode == 0


def replay_hidden_tabs(app, last):
    """Shows each hidden tab of the shown workspace in turn; checks its replay holds the last numbers.
    Answers the replay times (s), from the click to the lines drawn."""
    times = []

    def show(tab):
        started = time.monotonic()
        app.js("document.querySelector(`[role=tab][data-tab-id='${arguments[0]}']`).click()", tab)
        session = wait_until(lambda: app.js(
            "const h = document.querySelector(`[data-tab-body='${arguments[0]}'] [data-terminal-session]`);"
            "return h && h.offsetParent !== null && h.dataset.terminalSession", tab),
            what="the tab's terminal shown")
        wait_until(lambda: app.js(REPLAYED, session, last, BLOCK), timeout=30, interval=0.01,
                   what=f"the last {BLOCK} numbers replayed in {session}")
        times.append(time.monotonic() - started)

    # The hidden tabs of the workspace on screen (the other workspace's show the same way).
    tabs = app.js("return [...document.querySelectorAll('[role=tab][data-tab-id]')]"
                  ".filter((t) => t.offsetParent !== null && document.querySelector("
                  "`[data-tab-body='${t.dataset.tabId}'] [data-terminal-session]`)?.offsetParent == null)"
                  ".map((t) => t.dataset.tabId)")
    for tab in tabs:
        show(tab)
    return times


def split_in_four(app, ui):
    """The shown workspace split into four panes through its toolbar, a new terminal in each new pane."""
    def split(direction):
        app.js("arguments[0].click()", ui.one(f"[data-workspace-id] button[aria-label='Split {direction}']"))
        pane = wait_until(lambda: next((p for p in ui.all("[data-pane-id][data-focused='1']")
                                        if p.get_attribute("data-pane-tab") == ""), None), what="a new empty pane")
        pane.find_element("xpath", ".//button[normalize-space(.)='Terminal']").click()
        wait_until(lambda: pane.get_attribute("data-pane-tab") != "", what="the pane's terminal")

    split("Right")
    split("Down")
    first = next(p for p in ui.all("[data-pane-id]") if p.is_displayed())
    app.js("arguments[0].querySelector('.k5-terminal').click()",
           ui.one(f"[data-tab-body='{first.get_attribute('data-pane-tab')}']"))
    split("Down")
    wait_until(lambda: ui.one("[data-pane-count]").get_attribute("data-pane-count") == "4", what="four panes")


def open_ssh_tabs(app, ui, server, count, panes):
    ui.find_tab("Servers").click()
    app.driver.find_element("css selector", f"[data-server-id='{server['id']}']").click()
    ui.click("Terminal")
    ui.workspace_tab(server["name"])
    for n in range(2, count - (3 if panes else 0) + 1):
        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab(f"{server['name']} ({n})")
    if panes:
        split_in_four(app, ui)


def open_tabs(app, ui, server, count, panes):
    """`count` SSH terminal tabs on `server` (none without it) and `count` local terminal tabs; with `panes`,
    the SSH workspace split in four and shown last."""
    if server and not panes:
        open_ssh_tabs(app, ui, server, count, panes)
    ui.click("Open local terminal")
    ui.wait_text("Local Terminal 1")
    for n in range(2, count + 1):
        ui.click("New Local Terminal")
        ui.wait_text(f"Local Terminal {n}")
    if server and panes:
        open_ssh_tabs(app, ui, server, count, panes)
    tabs = count * (2 if server else 1)
    wait_until(lambda: (lambda n: n[0] == n[1] > 0)(app.js(PROMPTS)), timeout=60, what="a prompt in the shown tabs")
    time.sleep(3)  # the hidden ones' shells start meanwhile
    return tabs


def close_tabs(app):
    app.js("for (const b of document.querySelectorAll('[role=tab][data-tab-id] button[aria-label^=\"Close \"]')) b.click()")
    wait_until(lambda: not app.js("return document.querySelector('[data-terminal-session]') !== null"),
               what="every terminal tab closed")


def main():
    args = [a for a in sys.argv[1:] if a != "--panes"]
    panes = len(args) < len(sys.argv) - 1
    count = int(args[0]) if args else 10
    last = int(args[1]) if len(args) > 1 else 2_700_000  # about 20 MB per tab
    if panes and count < 4:
        sys.exit("--panes needs at least 4 tabs of each kind")
    quiet_selenium()
    workspace = Workspace()
    sshd = None
    app = None
    try:
        app = AppSession(workspace).wait_ready()
        profile = create_logged_in_profile(app, STRONG, name="Bench")
        server = None
        if not unavailable_reason():
            sshd = Sshd()
            server = add_loopback_server(app, sshd, name="bench")
        else:
            print(f"SSH part skipped: {unavailable_reason()}")
        ui = Screen(app).reload_and_log_in(profile["id"])
        tabs = open_tabs(app, ui, server, count, panes)
        shown = app.js(CHECK, last, MARK)
        time.sleep(2)

        root = app.driver_proc.pid
        idle_parts = {}
        idle = process_tree_pss_kib(root, idle_parts)
        started = time.monotonic()
        with stream_load.PeakSampler(root) as peak:
            app.js(START, GENERATOR.format(last=last, block=BLOCK, mark=MARK))

            def finished():
                states = app.js(STATES)
                bad = [s for s in states if s["bad"]]
                if bad:
                    raise AssertionError(f"out of order: {bad}")
                return states if all(s["done"] for s in states) and not generators_running(last) else None

            wait_until(finished, timeout=1800, interval=0.5, what="every number in every tab")
            elapsed = time.monotonic() - started
            time.sleep(5)
            stream_parts = {}
            after_stream = process_tree_pss_kib(root, stream_parts)
        total = app.js(PARSED)
        mib = lambda kib: kib / 1024  # noqa: E731
        print(f"tabs: {tabs} ({count} local{f' + {count} SSH' if server else ''}), {shown} on screen;"
              f" streams ended after {elapsed:.1f} s; {total / 1e6:.0f} MB parsed by the page's emulators"
              f" ({total / 1e6 / elapsed / shown:.1f} MB/s each on screen); every number in order on screen")
        # The scrollback the tabs hold: what the stream left outside the web process (the core's scrollback
        # and screens) and the shown emulators' buffers.
        held = sum(v - idle_parts.get(k, 0) for k, v in stream_parts.items() if not k.startswith("WebKit"))
        buffers = app.js(SHOWN_BUFFERS)
        bound = 1.2 * idle + max(held, 0) + buffers
        print(f"PSS idle {mib(idle):.0f} MiB, peak {mib(peak.kib):.0f} MiB (x{peak.kib / idle:.2f} of idle), "
              f"after the stream with the tabs open {mib(after_stream):.0f} MiB (x{after_stream / idle:.2f} of idle)")
        print(f"goal: after the stream at most 1.2 x idle + scrollback ({mib(held):.0f} MiB outside the page,"
              f" {mib(buffers):.0f} MiB in the shown emulators' buffers)"
              f" = {mib(bound):.0f} MiB: {'met' if after_stream <= bound else 'MISSED'}")
        print(f"goal: peak under 600 MiB: {'met' if mib(peak.kib) < 600 else 'MISSED'}", flush=True)
        replays = replay_hidden_tabs(app, last)
        if replays:
            print(f"every hidden tab replayed its last {BLOCK} numbers in order; click to lines drawn: median "
                  f"{sorted(replays)[len(replays) // 2] * 1000:.0f} ms, slowest {max(replays) * 1000:.0f} ms "
                  f"({len(replays)} tabs, each with a full scrollback)")
        close_tabs(app)
        time.sleep(5)
        after_parts = {}
        after = process_tree_pss_kib(root, after_parts)
        print(f"after closing the tabs {mib(after):.0f} MiB (x{after / idle:.2f} of idle)")
        print(f"KiB idle: {idle_parts}; at the peak: {peak.parts}; after the stream: {stream_parts}; after: {after_parts}")
    finally:
        if app:
            app.quit()
        if sshd:
            sshd.close()
        workspace.close()


if __name__ == "__main__":
    main()
