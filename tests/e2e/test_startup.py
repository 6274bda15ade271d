"""Start-up: the window "main" as it first appears, the data directory, the close rule and fatal failures."""

import unittest

from Xlib import X
from Xlib.protocol import event

from k5e2e import AppTestCase, descendant_pids, find_x_window, wait_until

TITLE = "K5-WorkSpace \u2014 Unified Developer Workspace"


class StartUp(AppTestCase):
    def test_first_window_has_its_settings_and_closing_it_exits_0(self):
        app = self.launch_directly()
        d, w = find_x_window(self.workspace.display.name, TITLE)
        geometry = w.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (1280, 800))
        self.assertEqual(geometry.depth, 32, "a transparent (RGBA) window")
        hints = w.get_wm_normal_hints()
        self.assertEqual((hints.min_width, hints.min_height), (800, 600))
        motif = w.get_full_property(d.intern_atom("_MOTIF_WM_HINTS"), X.AnyPropertyType)
        self.assertEqual(motif.value[2], 0, "no decorations")
        icon = w.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType).value
        self.assertEqual((icon[0], icon[1], len(icon)), (32, 32, 2 + 32 * 32))

        # First start: the data directory exists, the registry file is written only with the first profile.
        wait_until(lambda: self.workspace.app_data_dir.is_dir(), what="the data directory")
        self.assertFalse((self.workspace.app_data_dir / "profiles.json").exists())

        # The window manager's close request.
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        w.send_event(event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                     event_mask=X.NoEventMask)
        d.flush()
        self.assertEqual(app.wait(30), 0)
        d.close()

    def test_failures_before_the_window_is_usable_exit_101(self):
        blocker = self.workspace.root / "blocker"
        blocker.write_text("a file where a directory should be")
        cases = [
            ({"XDG_DATA_HOME": str(blocker / "data")},
             "Failed to setup app: error encountered during setup hook: "
             "Failed to create app directory: Not a directory (os error 20)"),
            ({"DISPLAY": ""}, "error while running application: cannot open the display"),
        ]
        for env, message in cases:
            with self.subTest(env=env):
                app = self.launch_directly(**env)
                _, err = app.communicate(timeout=60)
                self.assertEqual(app.returncode, 101)
                self.assertIn(message, err)

    def test_driver_session_starts_on_the_app_page(self):
        app = self.start_app()
        self.assertEqual(app.driver.current_url, "k5://app/index.html")
        self.assertEqual(app.driver.title, "K5-WorkSpace")
        wait_until(lambda: "Welcome to K5-WorkSpace" in app.js("return document.getElementById('root').textContent"),
                   what="the first-run tour")
        facts = app.js("return window.__K5_OS__")
        self.assertEqual((facts["type"], facts["family"], facts["eol"], facts["exeExtension"]), ("linux", "unix", "\n", ""))
        self.assertTrue(app.js("return Object.isFrozen(window.__K5_OS__) && Object.isFrozen(window.__K5_BRIDGE__)"))

    def test_renderer_choice_reaches_webkit_and_the_log(self):
        # The variable is set before the first web view, so WebKit's web process starts with it.
        cases = [
            ({"K5_DMABUF_RENDERER": "off"}, "1", "off, as K5_DMABUF_RENDERER=off asks"),
            ({"K5_DMABUF_RENDERER": "on", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}, None,
             "on, as K5_DMABUF_RENDERER=on asks"),
        ]
        for env, webkit_value, reason in cases:
            with self.subTest(env=env):
                app = self.start_app(**env)
                log = app.driver_log_path.read_text(errors="replace")
                self.assertIn(f"[renderer] WebKit's DMA-BUF renderer {reason}", log)
                web = [pid for pid in descendant_pids(app.app_pid()) if process_name(pid) == "WebKitWebProces"]
                self.assertTrue(web, "the web process")
                self.assertEqual(process_env(web[0]).get("WEBKIT_DISABLE_DMABUF_RENDERER"), webkit_value)
                app.quit()


def process_name(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def process_env(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        items = [item.decode(errors="replace").split("=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return dict(items)


if __name__ == "__main__":
    unittest.main()
