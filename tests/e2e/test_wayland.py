"""The app on Wayland: weston's headless compositor, GDK_BACKEND=wayland and no X display at all. The first
screen, a local terminal typed into, a dialog, the
clipboard (refused: headless weston has no seat), and the window's own title bar. Then weston with a seat (drawn
into a private Xvfb whose faked pointer is weston's): the clipboard both ways with another Wayland client, and the
window's own resize edges."""

import signal
import subprocess
import threading
import unittest

import time

from selenium.webdriver.common.action_chains import ActionChains
from Xlib import X, display as xdisplay
from Xlib.ext import xtest
from selenium.webdriver.common.keys import Keys

from k5e2e import APP, AppSession, Workspace, create_profile, quiet_selenium, require_program, stop, wait_until
from k5ui import STRONG
from test_ui_connect import Connect
from wayland import Weston


def rect_inside_viewport(app, element):
    """True when the element's box lies wholly inside the page's viewport (nothing of it clipped)."""
    return app.js("const r = arguments[0].getBoundingClientRect();"
                  "return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;",
                  element)


def app_on(weston):
    """The app started on `weston`, which is closed (its log shown) when the app does not start."""
    try:
        workspace = Workspace()
        return weston, workspace, AppSession(workspace, extra_env=weston.app_env()).wait_ready()
    except Exception:
        print(weston.log())
        weston.close()
        raise


class OnWayland(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        quiet_selenium()
        cls.weston, cls.workspace, cls.app = app_on(Weston())
        cls.profile = create_profile(cls.app, STRONG)

    @classmethod
    def tearDownClass(cls):
        cls.app.quit()
        cls.workspace.close()
        cls.weston.close()

    def setUp(self):
        self.app.js("localStorage.removeItem('connextk5_workspaces')")
        self.ui = Connect(self.app).reload_and_log_in(self.profile["id"])

    def test_the_window_is_a_wayland_surface(self):
        # No X display was given: had GTK not drawn on weston, the app would have ended at start.
        pid = self.app.app_pid()
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        self.assertEqual((env[b"GDK_BACKEND"], env[b"DISPLAY"]), (b"wayland", b""))
        self.assertEqual(self.app.js("return [innerWidth, innerHeight]"), [1280, 800])

    def test_the_surface_carries_the_desktop_entrys_name(self):
        # The compositor matches the app id to dev.k5.workspace.desktop for the window's name and icon.
        workspace = Workspace()
        self.addCleanup(workspace.close)
        proc = subprocess.Popen([str(APP)], env=workspace.env(**self.weston.app_env(), WAYLAND_DEBUG="client"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        self.addCleanup(proc.stderr.close)
        self.addCleanup(stop, proc, signal.SIGKILL)
        app_ids = []

        def read():
            try:
                for line in proc.stderr:
                    if "set_app_id(" in line:
                        app_ids.append(line.split("set_app_id(", 1)[1].split(")", 1)[0])
            except ValueError:
                pass  # the pipe closed under the reader at clean-up

        threading.Thread(target=read, daemon=True).start()
        wait_until(lambda: '"dev.k5.workspace"' in app_ids, what="the app id dev.k5.workspace")

    def test_a_local_terminal_takes_what_is_typed(self):
        self.ui.click("Open local terminal")
        self.ui.wait_text("Local Terminal 1")
        self.ui.type_in_terminal("echo wayland-$((6*7))\n")
        self.ui.wait_terminal("wayland-42")
        rows, cols = self.ui.terminal_size()
        self.assertGreater(rows * cols, 20 * 80, "the terminal fills its pane")
        self.ui.click("Close Local Terminal 1")

    def test_a_dialog_opens_whole_takes_input_and_closes(self):
        self.ui.click("Folder")
        dialog = self.ui.one("[role=dialog]")
        self.assertTrue(rect_inside_viewport(self.app, dialog))
        self.ui.type_into("#folder-name", "on-wayland")
        self.assertEqual(self.ui.one("#folder-name").get_attribute("value"), "on-wayland")
        ActionChains(self.app.driver).send_keys(Keys.ESCAPE).perform()
        self.ui.wait_gone("Create New Folder")

    def test_the_clipboard_without_a_seat_is_refused_and_nothing_breaks(self):
        # A Wayland clipboard belongs to a seat, and headless weston has none: the app says so instead of
        # crashing in GTK, and goes on answering.
        for name, args in [("write_text", {"text": "x"}), ("read_text", {}), ("write_primary", {"text": "x"}),
                           ("read_primary", {})]:
            with self.subTest(name):
                self.assertEqual(self.app.refused(f"shell:clipboard.{name}", args),
                                 "No clipboard: the display has no seat (no keyboard or pointer)")
        self.assertIs(self.app.invoke("shell:window.is_maximized") in (True, False), True)

    def test_the_title_bar_maximizes_and_restores(self):
        self.app.invoke("shell:window.unmaximize")
        wait_until(lambda: self.app.invoke("shell:window.is_maximized") is False, what="a restored window")
        self.app.js("""
            document.body.insertAdjacentHTML("afterbegin",
              `<nav id="bar" data-drag-region style="position:fixed;top:0;left:0;right:0;height:52px;z-index:1000"></nav>`);
            window.sizes = [];
            window.__K5_BRIDGE__.listen("window-resized", (p) => sizes.push(p));
        """)
        bar = self.app.driver.find_element("id", "bar")
        ActionChains(self.app.driver).move_to_element_with_offset(bar, -300, 0).double_click().perform()
        wait_until(lambda: self.app.invoke("shell:window.is_maximized") is True, what="maximized by the bar")
        wait_until(lambda: any(p["maximized"] and p["width"] == 1600 for p in self.app.js("return sizes")),
                   what="the page told of the output-wide window")
        ActionChains(self.app.driver).move_to_element_with_offset(bar, -300, 0).double_click().perform()
        wait_until(lambda: self.app.invoke("shell:window.is_maximized") is False, what="restored by the bar")
        wait_until(lambda: self.app.js("return sizes.at(-1)") == {"width": 1280, "height": 800, "maximized": False},
                   what="the first size back")


class Pointer:
    """The user's pointer on weston's seat: XTEST input on the X display weston draws into."""

    def __init__(self, name):
        self.display = xdisplay.Display(name)

    def move(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        self.display.sync()

    def button(self, pressed):
        xtest.fake_input(self.display, X.ButtonPress if pressed else X.ButtonRelease, 1)
        self.display.sync()

    def click(self, x, y):
        self.move(x, y)
        self.button(True)
        self.button(False)

    def close(self):
        self.display.close()


class WithASeat(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        quiet_selenium()
        for program in ("wl-copy", "wl-paste"):
            require_program(program)
        cls.weston, cls.workspace, cls.app = app_on(Weston(seat=True))
        cls.pointer = Pointer(cls.weston.x_display.name)
        cls.app.invoke("shell:window.unmaximize")
        wait_until(lambda: cls.app.js("return [innerWidth, innerHeight]") == [1280, 800], what="the first size")

    @classmethod
    def tearDownClass(cls):
        cls.pointer.close()
        cls.app.quit()
        cls.workspace.close()
        cls.weston.close()

    def window_origin(self):
        """Where weston placed the window: a Wayland client is never told, so the page reports where a
        pointer at a known output position lands."""
        self.app.js("window.moves = []; addEventListener('mousemove', (e) => moves.push([e.clientX, e.clientY]))")
        # A pointer that first shows up already inside the window may never be given to it (its enter came
        # while the window was still being placed): each try comes in from the output's corner, and the
        # origin counts once two positions in turn land on the page and agree on it.
        seen = []

        def probe():
            x, y = (800, 520) if len(seen) % 2 else (760, 480)
            self.pointer.move(1, 1)
            time.sleep(0.1)
            self.app.js("moves.length = 0")
            self.pointer.move(x, y)
            time.sleep(0.2)  # the page merges motions a frame apart
            landed = self.app.js("return moves.at(-1)")
            seen.append((x - landed[0], y - landed[1]) if landed else None)
            return seen[-1] if len(seen) > 1 and seen[-1] and seen[-1] == seen[-2] else None

        return wait_until(probe, what="the pointer over the page")

    def paste_elsewhere(self):
        return subprocess.run(["wl-paste", "--no-newline"], env=self.weston.client_env(), capture_output=True,
                              text=True, timeout=10).stdout

    def copy_elsewhere(self, text):
        # wl-copy serves the selection from a child that outlives it, holding any pipe it was given.
        subprocess.run(["wl-copy", text], env=self.weston.client_env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=10, check=True)

    def test_the_clipboard_goes_both_ways_with_another_wayland_client(self):
        ox, oy = self.window_origin()
        self.pointer.click(ox + 640, oy + 400)  # a Wayland selection is offered to the focused client only
        self.assertIsNone(self.app.invoke("shell:clipboard.write_text", {"text": "from K5 ✓"}))
        self.assertEqual(self.paste_elsewhere(), "from K5 ✓")
        self.copy_elsewhere("from wl-copy ✓")
        wait_until(lambda: self.app.invoke("shell:clipboard.read_text", {}) == "from wl-copy ✓",
                   what="wl-copy's text read by the app")

    def test_the_right_and_bottom_edges_resize_the_window(self):
        self.app.js("window.sizes = []; window.__K5_BRIDGE__.listen('window-resized', (p) => sizes.push(p));")
        ox, oy = self.window_origin()
        width, height = self.app.js("return [innerWidth, innerHeight]")
        for (x, y), (dx, dy) in [((ox + width - 2, oy + height // 2), (-200, 0)),
                                 ((ox + (width - 200) // 2, oy + height - 2), (0, -150))]:
            self.pointer.move(x, y)
            time.sleep(0.2)  # the edge's own window takes the pointer before the press
            self.pointer.button(True)
            time.sleep(0.2)
            for step in range(1, 11):  # a drag, as a hand moves: weston follows motion, not jumps
                self.pointer.move(x + dx * step // 10, y + dy * step // 10)
                time.sleep(0.02)
            self.pointer.button(False)
            time.sleep(0.2)
        wait_until(lambda: self.app.js("return [innerWidth, innerHeight]") == [width - 200, height - 150],
                   what=f"the window {width - 200}x{height - 150} (sizes seen: {self.app.js('return sizes')})")
        self.assertEqual(self.app.js("return sizes.at(-1)"),
                         {"width": width - 200, "height": height - 150, "maximized": False})


if __name__ == "__main__":
    unittest.main()
