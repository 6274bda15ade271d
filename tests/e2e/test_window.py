"""Window operations and the drag region under a real window manager."""

import unittest

from selenium.webdriver.common.action_chains import ActionChains

from k5e2e import SharedAppTestCase, wait_until


class WindowUnderAWindowManager(SharedAppTestCase):
    window_manager = True

    def setUp(self):
        super().setUp()
        self.app.invoke("shell:window.unmaximize")
        wait_until(lambda: self.app.invoke("shell:window.is_maximized") is False, what="a restored window")
        # A navigation bar as the app draws it: the bar itself drags, its buttons do not; a subtree marked
        # "deep" drags from its children, except where a child switches it off.
        self.app.js("""
            document.body.insertAdjacentHTML("afterbegin", `
              <nav id="bar" data-drag-region style="position:fixed;top:0;left:0;right:0;height:52px;z-index:1000">
                <button id="button" style="margin-left:600px">Settings</button>
              </nav>
              <div id="deep" data-drag-region="deep" style="position:fixed;top:100px;left:0;z-index:1000">
                <span id="child">child</span>
                <div data-drag-region="false"><span id="off">off</span></div>
              </div>`);
            window.states = [];
            window.__K5_BRIDGE__.listen("window-resized", (p) => states.push(p.maximized));
        """)

    def double_press(self, element_id, x_offset=None):
        element = self.app.driver.find_element("id", element_id)
        chain = ActionChains(self.app.driver)
        if x_offset is None:
            chain.double_click(element)
        else:
            chain.move_to_element_with_offset(element, x_offset, 0).double_click()
        chain.perform()

    def maximized(self):
        return self.app.invoke("shell:window.is_maximized")

    def test_maximize_toggles_and_the_page_hears_of_it(self):
        self.app.invoke("shell:window.toggle_maximize")
        wait_until(lambda: self.maximized() is True, what="maximized")
        wait_until(lambda: True in self.app.js("return states"), what="a resize event saying maximized")
        self.app.invoke("shell:window.toggle_maximize")
        wait_until(lambda: self.maximized() is False, what="restored")
        # The event reaches the page after the window manager's answer that the query above reads.
        wait_until(lambda: self.app.js("return states")[-1] is False, what="a resize event saying restored")

    def test_double_press_on_the_bar_maximizes_and_restores(self):
        self.double_press("bar", x_offset=-300)
        wait_until(lambda: self.maximized() is True, what="maximized by the bar")
        self.double_press("bar", x_offset=-300)
        wait_until(lambda: self.maximized() is False, what="restored by the bar")

    def test_controls_and_switched_off_subtrees_do_not_drag(self):
        for element_id in ["button", "off"]:
            self.double_press(element_id)
            self.app.js_async("setTimeout(done, 500)")
            self.assertIs(self.maximized(), False, element_id)
        self.double_press("child")
        wait_until(lambda: self.maximized() is True, what="maximized from inside a deep region")


if __name__ == "__main__":
    unittest.main()
