"""The window at the desktop's scales: GDK_SCALE=2 (a HiDPI screen) and 125 % / 150 % text (GDK_DPI_SCALE,
which WebKit follows by zooming the page). The layout holds (a dialog whole inside the window, a terminal
inside its pane), the terminal's cells follow the scale on the screen, and a screenshot of each is kept in
the build folder for a person to look at."""

import struct
import unittest
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from k5e2e import APP, AppSession, Workspace, create_profile, find_x_window, quiet_selenium
from k5ui import STRONG
from test_ui_connect import Connect

TITLE = "K5-WorkSpace \u2014 Unified Developer Workspace"
SHOTS = APP.parent / "screenshots" / "scaling"

# name, environment, the window's scale (device pixels per CSS pixel), the text's scale
CASES = [
    ("scale-1", {}, 1, 1.0),
    ("gdk-scale-2", {"GDK_SCALE": "2"}, 2, 1.0),
    ("text-125", {"GDK_DPI_SCALE": "1.25"}, 1, 1.25),
    ("text-150", {"GDK_DPI_SCALE": "1.5"}, 1, 1.5),
]


def save_x_screenshot(display_name, path):
    """The X screen's pixels as a PNG, the window as the desktop shows it in device pixels (WebDriver's own
    screenshot waits on the page and is in CSS pixels)."""
    from Xlib import X

    d, window = find_x_window(display_name, TITLE)
    try:
        g = window.get_geometry()
        at = window.translate_coords(d.screen().root, 0, 0)
        image = d.screen().root.get_image(-at.x, -at.y, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    finally:
        d.close()
    stride, rows = g.width * 4, bytearray()
    for y in range(g.height):
        line, rgb = image.data[y * stride:(y + 1) * stride], bytearray(g.width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX to RGB
        rows += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", g.width, g.height, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


class ScaledScreen(Connect):
    """The screens driven with clicks the page makes itself: WebKit zooms the page by the text scale, and
    WebKitWebDriver's pointer then misses (it leaves the zoom out). Keys reach the focused element as ever."""

    def click(self, name):
        self.session.js("arguments[0].click()", self.button(name))

    def choose_profile(self, profile_id):
        self.session.js("arguments[0].click()", self.one(f"button[data-profile-id='{profile_id}']"))
        self.one("#login-password")

    def type_in_terminal(self, text):
        self.session.js("arguments[0].k5Terminal.focus()", self.active_terminal())
        ActionChains(self.driver).send_keys(text).perform()


def dialog_facts(app, ui, shot):
    """The new-server dialog (the largest form): whether it lies whole inside the window; a screenshot of it,
    then closed. From the welcome screen, as at 150 % the narrower page folds the server list away."""
    ui.click("Add Server")
    whole = app.js(
        "const r = arguments[0].getBoundingClientRect();"
        "return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;",
        ui.one("[role=dialog]"))
    save_x_screenshot(app.workspace.display.name, shot)
    ActionChains(app.driver).send_keys(Keys.ESCAPE).perform()
    ui.wait_gone("Add New Server")
    return whole


def terminal_facts(app, ui, shot):
    """A local terminal typed into: its cell in CSS pixels, whether it lies inside its pane; a screenshot."""
    ui.click("Open local terminal")
    ui.wait_text("Local Terminal 1")
    ui.type_in_terminal("echo scaled-$((6*7)); ls -l /\n")
    ui.wait_terminal("scaled-42")
    facts = app.js("""
        const t = arguments[0].k5Terminal;
        const screen = t.element.querySelector('.xterm-screen').getBoundingClientRect();
        const pane = arguments[0].closest('[data-terminal-session]').getBoundingClientRect();
        return {dpr: devicePixelRatio, viewport: [innerWidth, innerHeight],
                cell: [screen.width / t.cols, screen.height / t.rows], size: [t.cols, t.rows],
                fits: screen.left >= pane.left - 1 && screen.right <= pane.right + 1 &&
                      screen.top >= pane.top - 1 && screen.bottom <= pane.bottom + 1};""", ui.active_terminal())
    save_x_screenshot(app.workspace.display.name, shot)
    return facts


class Scaling(unittest.TestCase):
    def setUp(self):
        quiet_selenium()
        SHOTS.mkdir(parents=True, exist_ok=True)

    def run_case(self, name, env):
        # A screen large enough for the scaled window, so the X window is never cut by its edge.
        workspace = Workspace(screen="3000x2000x24")
        self.addCleanup(workspace.close)
        app = AppSession(workspace, extra_env=env).wait_ready()
        self.addCleanup(app.quit)
        profile = create_profile(app, STRONG)
        ui = ScaledScreen(app).reload_and_log_in(profile["id"])
        save_x_screenshot(workspace.display.name, SHOTS / f"{name}-start.png")
        dialog_whole = dialog_facts(app, ui, SHOTS / f"{name}-dialog.png")
        facts = terminal_facts(app, ui, SHOTS / f"{name}-terminal.png")
        facts["dialog_whole"] = dialog_whole
        display, window = find_x_window(workspace.display.name, TITLE)
        geometry = window.get_geometry()
        facts["window"] = [geometry.width, geometry.height]
        display.close()
        # Device pixels per CSS pixel: GDK_SCALE's factor times WebKit's zoom for the text scale.
        facts["device_cell"] = [c * geometry.width / facts["viewport"][0] for c in facts["cell"]]
        return facts

    def test_layout_holds_and_cells_follow_the_scale(self):
        results = {}
        for name, env, window_scale, text_scale in CASES:
            with self.subTest(name):
                facts = results[name] = self.run_case(name, env)
                self.assertEqual(facts["dpr"], window_scale)
                self.assertEqual(facts["window"], [1280 * window_scale, 800 * window_scale])
                # WebKit follows the text scale by zooming the page: fewer CSS pixels across the same window.
                for got, full in zip(facts["viewport"], [1280, 800]):
                    self.assertAlmostEqual(got, full / text_scale, delta=1)
                self.assertTrue(facts["fits"], f"the terminal inside its pane: {facts}")
                self.assertTrue(facts["dialog_whole"], f"the dialog whole inside the window: {facts}")
                base = results["scale-1"]["device_cell"]
                for got, want in zip(facts["device_cell"], base):
                    self.assertAlmostEqual(got / want, window_scale * text_scale, delta=0.08,
                                           msg=f"{name}: {facts}")


if __name__ == "__main__":
    unittest.main()
