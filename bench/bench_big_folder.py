"""A big remote folder in the real app's file manager: the time from the double click that enters a folder of
10,000 and of 100,000 files until its rows are drawn, against OpenSSH's `sftp` listing the same folder
(`ls -1`) from the same sshd. Run by hand as root (it starts sshd and adds the test user):

    /usr/bin/python3 bench/bench_big_folder.py [sizes...]      (default 10000 100000)

The peer runs with the cipher our client settles on. Its listing is timed without its login (its end-to-end time
less that of a batch that only says `pwd`); the end-to-end time is printed too. Ours is timed inside the page,
from the double click's event to the first frame that holds the folder's rows, the core's `sftp_list_directory`
call alone beside it. The runs come in an even number, ours and the peer's taking turns at going first. The
headline: ours against the peer's listing without its login (goal: at most 2 times), and the core's call alone
against it (goal: at most 1 time)."""

import os
import pwd
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

from k5e2e import AppSession, Workspace, create_logged_in_profile, quiet_selenium, wait_until  # noqa: E402
from k5ui import STRONG, Screen  # noqa: E402
from sshd import USER, Sshd, add_loopback_server, make_key, unavailable_reason  # noqa: E402

GOAL = 2.0
CORE_GOAL = 1.0
RUNS = 4  # even: each side goes first as often
# The cipher our client settles on with OpenSSH's server (the first of its list).
CIPHER = "aes256-gcm@openssh.com"

# In the page: notes the double click, then the first change that shows the folder's rows (its path in the
# header, its first row, and as many rows in the list's height as it holds), then the frame after it.
ARM = """
const [folder, first, count] = arguments;
const pane = document.querySelector("[data-pane='remote']");
const st = window.__k5big = { t0: null, dom: null, frame: null, waiter: null };
const shown = () => {
  if (pane.querySelector('h3')?.title !== folder) return false;
  const row = pane.querySelector(`[role='option'][data-name='${first}']`);
  const inner = pane.querySelector("[role='listbox'] > div");
  return !!row && !!inner && Math.round(parseFloat(inner.style.height) / parseFloat(row.style.height)) === count;
};
document.addEventListener('dblclick', () => { st.t0 = performance.now(); }, { capture: true, once: true });
const seen = new MutationObserver(() => {
  if (st.t0 === null || st.dom !== null || !shown()) return;
  st.dom = performance.now();
  seen.disconnect();
  // The task after the next frame's callbacks runs once that frame is laid out and painted.
  requestAnimationFrame(() => setTimeout(() => {
    st.frame = performance.now();
    if (st.waiter) st.waiter();
  }));
});
seen.observe(pane, { subtree: true, childList: true, attributes: true, characterData: true });
"""

# Answers the times, or after `limit` ms what the pane shows instead (an error, say).
WAIT = """
const st = window.__k5big;
const answer = () => done({ dom: st.dom - st.t0, frame: st.frame - st.t0 });
if (st.frame !== null) answer();
else {
  st.waiter = answer;
  setTimeout(() => {
    const pane = document.querySelector("[data-pane='remote']");
    done({ failed: pane.querySelector('p')?.textContent || pane.querySelector('h3')?.textContent || 'nothing' });
  }, arguments[0]);
}
"""

# In the page: the core's listing alone, on a session of the bench's own.
CORE = """
const [sessionId, path] = arguments;
const t0 = performance.now();
window.__K5_BRIDGE__.invoke('sftp_list_directory', { sessionId, path }).then(
  (list) => done({ ms: performance.now() - t0, count: list.length }),
  (error) => done({ error: String(error) }));
"""


def make_folder(path, count, owner):
    """`count` empty files in a new folder `path`, all the test user's."""
    path.mkdir()
    os.chown(path, owner.pw_uid, owner.pw_gid)
    for i in range(count):
        fd = os.open(path / f"file-{i:06d}.txt", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.fchown(fd, owner.pw_uid, owner.pw_gid)
        os.close(fd)


def peer(sshd, key, batch):
    """Seconds for OpenSSH's `sftp` to log in and run `batch`, end to end."""
    started = time.perf_counter()
    subprocess.run(["/usr/bin/sftp", "-c", CIPHER, "-b", "-", "-P", str(sshd.port), "-i", str(key), "-F", "/dev/null",
                    "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", f"{USER}@127.0.0.1"],
                   input=batch.encode(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    reason = unavailable_reason()
    if reason:
        sys.exit(reason)
    sizes = [int(a) for a in sys.argv[1:]] or [10_000, 100_000]
    quiet_selenium()
    print(f"load average at the start: {load()}", flush=True)
    workspace = Workspace()
    sshd = Sshd()
    owner = pwd.getpwnam(USER)
    home = Path(owner.pw_dir)
    folders = {n: home / f"k5bench-{n}-{os.getpid()}" for n in sizes}
    keys = Path(tempfile.mkdtemp(prefix="k5bench-key-"))
    app = None
    try:
        started = time.perf_counter()
        for n, folder in folders.items():
            shutil.rmtree(folder, ignore_errors=True)
            make_folder(folder, n, owner)
        print(f"folders made in {time.perf_counter() - started:.1f} s: "
              + ", ".join(str(f) for f in folders.values()), flush=True)
        key = make_key(keys / "id_bench")
        sshd.authorize(f"{key}.pub")

        app = AppSession(workspace).wait_ready()
        app.driver.set_script_timeout(600)
        profile = create_logged_in_profile(app, STRONG, name="Bench")
        server = add_loopback_server(app, sshd, name="bench")
        # Through the screens, as a user opens it: the file manager starts in the test user's home.
        ui = Screen(app).reload_and_log_in(profile["id"])
        app.driver.find_element(By.CSS_SELECTOR, f"[data-server-id='{server['id']}']").click()
        ui.click("SFTP Browser")
        pane = ui.one("[data-pane='remote']")
        own_session = app.invoke("ssh_connect", {"serverId": server["id"]})

        def row(name):
            return wait_until(lambda: next(iter(pane.find_elements(
                By.CSS_SELECTOR, f"[role='option'][data-name='{name}']")), None), timeout=120, what=f"the row {name}")

        def at_home():
            wait_until(lambda: app.js("return arguments[0].querySelector('h3').title", pane) == str(home),
                       timeout=120, what="the pane at the home folder")
            for folder in folders.values():
                row(folder.name)
            time.sleep(1)  # settled: nothing left to draw

        def ours(folder, count):
            at_home()
            app.js(ARM, str(folder), "file-000000.txt", count)
            ActionChains(app.driver).double_click(row(folder.name)).perform()
            shown = app.js_async(WAIT, 300_000)
            if "failed" in shown:
                raise AssertionError(f"{folder} was not shown: the pane shows {shown['failed']!r}")
            pane.find_element(By.CSS_SELECTOR, "button[aria-label='Up']").click()
            return shown

        results = {}
        for n, folder in folders.items():
            rows = []
            for run in range(1, RUNS + 1):
                if run % 2 == 0:
                    listed = peer(sshd, key, f"ls -1 {folder}\n")
                    login = peer(sshd, key, "pwd\n")
                shown = ours(folder, n)
                core = app.js_async(CORE, own_session, str(folder))
                if "error" in core or core["count"] != n:
                    raise AssertionError(f"the core's listing of {folder}: {core}")
                if run % 2 == 1:
                    listed = peer(sshd, key, f"ls -1 {folder}\n")
                    login = peer(sshd, key, "pwd\n")
                r = {"ours": shown["frame"] / 1000, "dom": shown["dom"] / 1000, "core": core["ms"] / 1000,
                     "peer": listed, "login": login, "peer_ls": listed - login}
                rows.append(r)
                print(f"{n:>7} entries, run {run}: ours {r['ours']:7.3f} s (rows in the DOM {r['dom']:.3f} s, "
                      f"core call alone {r['core']:.3f} s); sftp ls -1 {r['peer']:.3f} s end to end, "
                      f"login only (pwd) {r['login']:.3f} s, ls without the login {r['peer_ls']:.3f} s; "
                      f"load {load()}", flush=True)
            results[n] = rows

        print()
        for n, rows in results.items():
            bare = statistics.median(r["ours"] / max(r["peer_ls"], 1e-3) for r in rows)
            core = statistics.median(r["core"] / max(r["peer_ls"], 1e-3) for r in rows)
            whole = statistics.median(r["ours"] / r["peer"] for r in rows)
            print(f"{n:>7} entries, against sftp's ls -1 without its login: ours {bare:6.2f} "
                  f"(goal <= {GOAL}: {'met' if bare <= GOAL else 'MISSED'}), core call {core:6.2f} "
                  f"(goal <= {CORE_GOAL}: {'met' if core <= CORE_GOAL else 'MISSED'}); "
                  f"ours / sftp end to end {whole:6.2f}")
    finally:
        if app:
            app.quit()
        sshd.close()
        workspace.close()
        for folder in folders.values():
            shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(keys, ignore_errors=True)
        print(f"load average at the end: {load()}", flush=True)


if __name__ == "__main__":
    main()
