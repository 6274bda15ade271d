"""End-to-end fixtures: the real app under Xvfb, driven through WebKitWebDriver.

Run with Debian's /usr/bin/python3 (it has python3-selenium and python3-xlib). Every test gets its own
display, driver port and data directory, so test files may run in parallel. The app binary comes from
K5_APP (set by ctest), else build/k5-workspace beside the source tree.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
import warnings
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.webkitgtk.options import Options

APP = Path(os.environ.get("K5_APP", Path(__file__).resolve().parents[2] / "build" / "k5-workspace"))
APP_ID = "dev.k5.workspace"
BROWSER_NAME = "k5-workspace"  # the application name the app gives the automation session
ENTRY_URL = "k5://app/index.html"
TIMEOUT = 30.0
SESSION_ATTEMPTS = 3
SESSION_START_TIMEOUT = 90.0  # a session starts in seconds even under load; past this it never will
INSPECTOR_CLASH = b"Failed to start remote inspector server"


class SessionNotStarted(Exception):
    pass


def under_ci():
    return os.environ.get("CI", "") not in ("", "0", "false")


def missing_program(path, package):
    """None when the program can run here; otherwise what is missing and what to install."""
    return None if os.access(path, os.X_OK) else f"{path} is not installed (apt-get install {package})"


def needs_peer(why):
    """A test or test-class decorator for a peer that may be missing (`why` says so, else None): outside CI the
    test skips with the reason; with CI set it fails, so a machine without the peer never reports green."""
    if not why:
        return lambda test: test
    if not under_ci():
        return unittest.skip(why)

    def fail(*_):
        raise AssertionError(f"{why} (CI is set: a missing peer fails)")

    def decorate(test):
        if isinstance(test, type):
            test.setUpClass = classmethod(fail)
            return test
        return fail
    return decorate


def wait_until(predicate, timeout=TIMEOUT, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except StaleElementReferenceException:
            value = None  # the page re-rendered what the predicate was reading: read it again
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def require_program(name):
    """The path of a program a test needs; a missing one skips the test, or fails it under CI."""
    path = shutil.which(name)
    if path:
        return path
    message = f"{name} is not installed (scripts/install-deps installs it)"
    if under_ci():
        raise AssertionError(f"{message} (CI is set: a missing peer fails)")
    raise unittest.SkipTest(message)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(proc, sig=signal.SIGTERM, timeout=10):
    """Stops a child we started, by its own pid, and reaps it."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(sig)
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class PrivateBus:
    """A D-Bus daemon of our own, standing in for the session or the system bus."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="k5bus-")
        self.address = f"unix:path={self.dir}/bus"
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--address={self.address}"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(f"{self.dir}/bus"), what="the bus")

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


class Display:
    """A private Xvfb server; Xvfb picks a free display number itself."""

    def __init__(self, size="1600x1000x24"):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            number = r.readline().strip()
        if not number:
            stop(self.proc)
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    def close(self):
        stop(self.proc)


class Workspace:
    """One user's environment: a display, a home, a data home and a test-hooks directory that survive
    restarts."""

    def __init__(self, window_manager=False, screen="1600x1000x24"):
        self.root = Path(tempfile.mkdtemp(prefix="k5e2e-"))
        # A home of its own, so the shell start-up files, keys and SSH config of whoever runs the tests play
        # no part (a login script that waits on a lock would stall every local terminal).
        self.home = self.root / "home"
        self.home.mkdir()
        self.data_home = self.root / "data"
        self.hooks = self.root / "hooks"
        self.hooks.mkdir()
        self.display = Display(screen)
        self.window_manager = None
        if window_manager:
            self._start_window_manager()

    def _start_window_manager(self):
        """Openbox, for what needs a window manager: maximizing, moving."""
        from Xlib import X, display as xdisplay

        self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = xdisplay.Display(self.display.name)
        check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
        wait_until(lambda: d.screen().root.get_full_property(check, X.AnyPropertyType), what="the window manager")
        d.close()

    @property
    def app_data_dir(self):
        return self.data_home / APP_ID

    def env(self, **extra):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display.name,
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.root / "cache"),
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "K5_TEST_HOOKS_DIR": str(self.hooks),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        })
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    # --- test hooks: the native dialogs' answers and what the app handed to the desktop -------------
    def answer_dialogs(self, **answers):
        (self.hooks / "dialog-answers.json").write_text(json.dumps(answers))

    def dialog_requests(self):
        return self._lines("dialog-requests.jsonl")

    def opened_urls(self):
        return self._lines("opened-urls.jsonl")

    def _lines(self, name):
        path = self.hooks / name
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines() if line]

    def reset_hooks(self):
        for f in self.hooks.iterdir():
            f.unlink()

    def close(self):
        stop(self.window_manager)
        self.display.close()
        shutil.rmtree(self.root, ignore_errors=True)


class AppSession:
    """The app started by its own WebKitWebDriver, with a WebDriver session on its window."""

    def __init__(self, workspace, extra_env=None, args=(), app=None):
        self.workspace = workspace
        self.args = tuple(args)
        self.app = Path(app or APP)
        # WebKitWebDriver picks the port the app's inspector serves it on; when another process takes that
        # port first, the app cannot serve it and the session never starts. A new driver picks another.
        for attempt in range(SESSION_ATTEMPTS):
            try:
                self.driver = self._start(extra_env)
                break
            except SessionNotStarted:
                if attempt + 1 == SESSION_ATTEMPTS:
                    raise
        self.driver.set_script_timeout(TIMEOUT)
        self.driver.set_page_load_timeout(TIMEOUT)

    def _start(self, extra_env):
        self.port = free_port()
        self.driver_log_path = self.workspace.root / f"driver-{self.port}.log"
        self.driver_log = open(self.driver_log_path, "wb")
        self.driver_proc = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"],
            env=self.workspace.env(**(extra_env or {})), stdout=self.driver_log, stderr=subprocess.STDOUT)
        url = f"http://127.0.0.1:{self.port}"
        try:
            wait_until(lambda: self._driver_ready(url), what="WebKitWebDriver")
            options = Options()
            options.binary_location = str(self.app)
            options.add_argument("--automation")
            for arg in self.args:
                options.add_argument(arg)
            options.set_capability("browserName", BROWSER_NAME)
            made = {}

            def create():
                try:
                    made["driver"] = webdriver.Remote(command_executor=url, options=options)
                except Exception as error:  # noqa: BLE001 - raised below, on the test's thread
                    made["error"] = error

            creating = threading.Thread(target=create, daemon=True)
            creating.start()
            deadline = time.monotonic() + SESSION_START_TIMEOUT
            while creating.is_alive():
                creating.join(0.2)
                clash = INSPECTOR_CLASH in self.driver_log_path.read_bytes()
                if creating.is_alive() and (clash or time.monotonic() > deadline):
                    self._abandon_start()
                    creating.join(TIMEOUT)
                    raise SessionNotStarted("the app's inspector port was taken" if clash else
                                            f"no session after {SESSION_START_TIMEOUT:.0f} s")
            if "error" in made:
                raise made["error"]
            return made["driver"]
        except SessionNotStarted:
            raise
        except Exception:
            self._abandon_start()
            raise

    @staticmethod
    def _driver_ready(url):
        try:
            with urllib.request.urlopen(url + "/status", timeout=1) as r:
                return json.load(r)["value"]["ready"]
        except OSError:
            return False

    def wait_ready(self):
        """Waits for the page's boot to report the bridge (the app-ready marker)."""
        wait_until(lambda: self.js("return document.documentElement.dataset.k5Ready === '1'"), what="app ready")
        return self

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, script, *args):
        """Runs `script` with `done` bound to the WebDriver callback."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];\n" + script, *args)

    def call(self, name, args=None):
        """Calls the bridge; returns {"ok": bool, "value"/"error": ..., "errorType": typeof error}."""
        return self.js_async(
            "window.__K5_BRIDGE__.invoke(arguments[0], arguments[1]).then("
            "  (value) => done({ ok: true, value }),"
            "  (error) => done({ ok: false, error, errorType: typeof error }));",
            name, args if args is not None else {})

    def invoke(self, name, args=None):
        answer = self.call(name, args)
        if not answer["ok"]:
            raise AssertionError(f"{name} failed: {answer['error']}")
        return answer["value"]

    def refused(self, name, args=None):
        """The error text of a call that must be rejected (always a plain string)."""
        answer = self.call(name, args)
        if answer["ok"]:
            raise AssertionError(f"{name} unexpectedly answered {answer['value']!r}")
        if answer["errorType"] != "string":
            raise AssertionError(f"{name} rejected with a {answer['errorType']}, not a string")
        return answer["error"]

    def reload(self):
        """A fresh copy of the app page (listeners and page state gone), ready again."""
        self.driver.get(ENTRY_URL)
        return self.wait_ready()

    def app_pid(self):
        """The app's process (the driver's child running the app binary)."""
        for pid in child_pids(self.driver_proc.pid):
            try:
                if os.readlink(f"/proc/{pid}/exe") == str(self.app):
                    return pid
            except OSError:
                pass
        return None

    def close_app(self):
        """Closes the window the way the page's close button does and waits for the app to end by itself
        (ending the driver session first would cut its unload short)."""
        pid = self.app_pid()
        try:
            self.call("shell:window.close")
        except WebDriverException:
            pass  # the window may go before the call answers
        if pid is not None:
            wait_until(lambda: not process_alive(pid), what="the app to end")
        self.quit()

    def quit(self):
        try:
            self.driver.quit()
        except Exception:
            pass  # the app may already be gone
        self._stop_driver()

    def _stop_driver(self):
        stop(self.driver_proc)
        self.driver_log.close()

    def _abandon_start(self):
        """Ends an app whose session never started, then its driver (which may be waiting on it)."""
        for pid in child_pids(self.driver_proc.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self._stop_driver()


def create_profile(app, password, name="Ops"):
    """A new profile, the active one and still locked; answers its record."""
    return app.invoke("create_profile", {"displayName": name, "password": password, "migrateLegacy": False})


def create_logged_in_profile(app, password, name="Ops"):
    """A new profile unlocked with its master password; answers its record."""
    profile = create_profile(app, password, name)
    if app.invoke("authenticate", {"password": password}) is not True:
        raise AssertionError(f"the new profile {name!r} refused its own password")
    return profile


def quiet_selenium():
    # Debian's selenium 4.8 warns about its own capability conversion on every session.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="selenium")


class SharedAppTestCase(unittest.TestCase):
    """One app for the whole class, which is much faster; each test gets a freshly loaded page and empty
    hook files. For tests that need their own data directory or restarts, use AppTestCase."""

    window_manager = False  # set in a subclass that needs one

    @classmethod
    def setUpClass(cls):
        quiet_selenium()
        cls.workspace = Workspace(window_manager=cls.window_manager)
        try:
            cls.app = AppSession(cls.workspace).wait_ready()
        except Exception:
            cls.workspace.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.app.quit()
        cls.workspace.close()

    def setUp(self):
        self.workspace.reset_hooks()
        self.app.reload()


class AppTestCase(unittest.TestCase):
    """A test case with a workspace per test and helpers to start and restart the app in it."""

    def setUp(self):
        quiet_selenium()
        self.workspace = Workspace()
        self.addCleanup(self.workspace.close)
        self.addCleanup(self._show_app_log_if_failed)
        self.session = None

    def _show_app_log_if_failed(self):
        """The end of what the app printed, for a test that failed: the core's log says what it saw."""
        result = getattr(self._outcome, "result", None)
        if not any(test is self for test, _ in getattr(result, "failures", []) + getattr(result, "errors", [])):
            return
        for log in sorted(self.workspace.root.glob("driver-*.log")):
            lines = log.read_text(errors="replace").splitlines()
            print(f"\n--- the last {min(len(lines), 120)} lines of {log.name} ---", *lines[-120:], sep="\n",
                  file=sys.stderr)

    def start_app(self, app_args=(), **extra_env):
        """The app on this test's data; `app_args` go on its command line after --automation."""
        self.session = AppSession(self.workspace, extra_env, app_args).wait_ready()
        self.addCleanup(self.session.quit)
        return self.session

    def restart_app(self):
        """Closes the running app through its window and starts it again on the same data."""
        self.session.close_app()
        return self.start_app()

    def launch_directly(self, *args, **extra_env):
        """The app without a driver (for exit statuses); the caller stops or waits for it."""
        proc = subprocess.Popen([str(APP), *args], env=self.workspace.env(**extra_env),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        def cleanup():
            stop(proc, signal.SIGKILL)
            proc.stdout.close()
            proc.stderr.close()

        self.addCleanup(cleanup)
        return proc


def find_x_window(display_name, title, timeout=TIMEOUT):
    """The top-level X window whose _NET_WM_NAME is `title`, as (display, window); python3-xlib."""
    from Xlib import X, display as xdisplay
    from Xlib.error import BadDrawable, BadWindow

    d = xdisplay.Display(display_name)
    net_wm_name = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")

    def lookup():
        for w in d.screen().root.query_tree().children:
            try:
                prop = w.get_full_property(net_wm_name, utf8)
                if prop is not None and prop.value.decode("utf-8") == title:
                    if w.get_attributes().map_state == X.IsViewable:
                        return w
            except (BadWindow, BadDrawable):
                continue  # a window that went while the tree was read (start-up makes and drops a few)
        return None

    return d, wait_until(lookup, timeout, what=f"the window {title!r}")


def parent_pids():
    """Every process's parent, by pid."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
    return parents


def child_pids(parent):
    return [pid for pid, of in parent_pids().items() if of == parent]


def descendant_pids(root_pid):
    """Every process below `root_pid` (not itself): children, their children, and so on."""
    parents = parent_pids()
    tree, frontier = set(), {root_pid}
    while frontier:
        frontier = {pid for pid, parent in parents.items() if parent in frontier and pid not in tree}
        tree |= frontier
    return tree


def process_alive(pid):
    """False once the process has ended, reaped or not."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(")") + 2] != "Z"


def process_tree_pss_kib(root_pid, by_process=None):
    """The proportional set size of every process below `root_pid` (not itself), in KiB: the app and
    the WebKit processes it started, when the root is the app's WebKitWebDriver. With a dict as
    `by_process`, each process's share is also put there under its name."""
    total = 0
    for pid in descendant_pids(root_pid):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        if by_process is not None:
                            with open(f"/proc/{pid}/comm") as c:
                                name = c.read().strip()
                            by_process[name] = by_process.get(name, 0) + int(line.split()[1])
        except OSError:
            pass
    return total
