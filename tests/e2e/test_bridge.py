"""The bridge: core commands answered through the dispatcher, and core-to-page events."""

import unittest

from k5e2e import SharedAppTestCase, wait_until


class Bridge(SharedAppTestCase):
    def test_commands_answer_json_or_reject_with_their_text(self):
        self.assertIs(self.app.invoke("check_setup_needed"), True)
        self.assertEqual(self.app.invoke("get_profiles"), [])
        for name in ["nope", "Check_setup_needed", "check_setup_needed ", ""]:
            with self.subTest(name=name):
                self.assertEqual(self.app.refused(name), f"Command {name} not found")

    def test_events_reach_listeners_in_order_until_unlistened(self):
        # The host's own "window-resized" event travels the same road as every core event.
        self.app.js("""
            window.seen = [];
            window.stopFirst = window.__K5_BRIDGE__.listen("window-resized", (p) => seen.push(["first", p]));
            window.__K5_BRIDGE__.listen("window-resized", (p) => seen.push(["second", p]));
            window.__K5_BRIDGE__.listen("other", () => seen.push(["other"]));
        """)
        self.app.driver.set_window_size(1000, 700)
        seen = wait_until(lambda: [e for e in self.app.js("return seen") if e[1]["width"] == 1000], what="resize event")
        self.assertEqual(seen, [["first", {"width": 1000, "height": 700, "maximized": False}],
                                ["second", {"width": 1000, "height": 700, "maximized": False}]])

        self.app.js("stopFirst(); stopFirst(); seen.length = 0;")
        self.app.driver.set_window_size(500, 300)
        # The minimum size holds.
        rect = self.app.driver.get_window_rect()
        self.assertEqual((rect["width"], rect["height"]), (800, 600))
        seen = wait_until(lambda: self.app.js("return seen"), what="second resize event")
        self.assertEqual(seen, [["second", {"width": 800, "height": 600, "maximized": False}]])

    def test_a_throwing_listener_does_not_stop_the_others(self):
        self.app.js("""
            window.seen = [];
            window.__K5_BRIDGE__.listen("window-resized", () => { throw new Error("boom"); });
            window.__K5_BRIDGE__.listen("window-resized", (p) => seen.push(p.width));
        """)
        self.app.driver.set_window_size(1100, 700)
        self.assertIn(1100, wait_until(lambda: self.app.js("return seen"), what="resize event"))


if __name__ == "__main__":
    unittest.main()
