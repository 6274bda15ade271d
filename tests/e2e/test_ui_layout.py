"""The unlocked layout on the real app: theme, zoom and the shown sub-application across a restart, the
navigation bar and the activity panel."""

import unittest

from selenium.webdriver.common.by import By

from k5e2e import AppTestCase, create_profile, wait_until
from k5ui import STRONG, Screen


class Layout(AppTestCase):
    def test_theme_zoom_and_sub_application_survive_a_restart(self):
        app = self.start_app()
        profile = create_profile(app, STRONG)
        app.reload()
        ui = Screen(app)
        ui.wait_text("Welcome Back")

        # On the login screen the lock shortcut does nothing and the theme shortcut works.
        ui.shortcut("l")
        self.assertEqual(ui.all("[data-testid=lock-screen]"), [])
        ui.shortcut("T", shift=True)
        wait_until(lambda: app.js("return document.documentElement.classList.contains('dark')"), what="dark theme")
        ui.screenshot("login-dark")
        ui.shortcut("T", shift=True)
        wait_until(lambda: not app.js("return document.documentElement.classList.contains('dark')"), what="light theme")

        ui = Screen(app).log_in(profile["id"])
        self.assertEqual(ui.root_font_size(), "16px")
        ui.wait_text("100%")

        # Zoom steps in the engine: the root font size follows the factor.
        for label, size in [("110%", "17.6px"), ("125%", "20px")]:
            ui.shortcut("=")
            wait_until(lambda: ui.text_of(ui.one("[data-testid=zoom-percent]")) == label, what=label)
            self.assertEqual(ui.root_font_size(), size)
        ui.shortcut("-")
        wait_until(lambda: ui.text_of(ui.one("[data-testid=zoom-percent]")) == "110%", what="zoomed out")
        ui.shortcut("0")
        wait_until(lambda: ui.text_of(ui.one("[data-testid=zoom-percent]")) == "100%", what="reset")
        ui.shortcut("=")
        ui.shortcut("=")
        wait_until(lambda: ui.text_of(ui.one("[data-testid=zoom-percent]")) == "125%", what="125%")

        ui.click("Switch to dark theme")
        ui.button("Switch to light theme")
        ui.screenshot("unlocked-dark")

        # Two presses of Ctrl+` from ConnectK5 reach Worker-K5.
        ui.shortcut("`")
        ui.shortcut("`")
        ui.one("[data-worker-app]")
        self.assertEqual(ui.button("Worker-K5").get_attribute("aria-pressed"), "true")

        app = self.restart_app()
        ui = Screen(app)
        ui.wait_text("Welcome Back")
        self.assertTrue(app.js("return document.documentElement.classList.contains('dark')"))
        self.assertEqual(ui.root_font_size(), "20px")
        self.assertEqual(app.js("return localStorage.getItem('zoomLevel')"), "1.25")
        ui = Screen(app).log_in(profile["id"])
        self.assertEqual(ui.text_of(ui.one("[data-testid=zoom-percent]")), "125%")
        ui.one("[data-worker-app]")
        self.assertEqual(ui.button("Worker-K5").get_attribute("aria-pressed"), "true")

        # Logout keeps the theme and the zoom.
        ui.shortcut("l", shift=True)
        ui.click("Logout")
        ui.wait_text("Welcome Back")
        self.assertTrue(app.js("return document.documentElement.classList.contains('dark')"))
        self.assertEqual(ui.root_font_size(), "20px")

    def test_navigation_bar_and_activity_panel(self):
        app = self.start_app()
        app.js("localStorage.setItem('appPreferences', JSON.stringify({ accentColor: 'teal' }))")
        profile = create_profile(app, STRONG)
        ui = Screen(app).reload_and_log_in(profile["id"])

        # A stored accent of its own: the teal variables, everything else at its default.
        self.assertEqual(app.js("return document.documentElement.style.getPropertyValue('--color-accent')"), "#0d9488")

        # The sub-application buttons, in bar order; only the active one shows its name.
        names = ["ConnectK5", "Vault-K5", "Worker-K5", "Transfer-K5", "Arkseal-K5"]
        bar = [b.get_attribute("aria-label") for b in ui.all("nav[aria-label='Main navigation'] button[aria-pressed]")]
        self.assertEqual(bar, names)
        for name in names:
            ui.click(name)
            wait_until(lambda: ui.button(name).get_attribute("aria-pressed") == "true", what=name)
            self.assertEqual(ui.text_of(ui.button(name)), name)
            self.assertEqual(app.js("return localStorage.getItem('connectk5-navbar-active')"),
                             ["connectk5", "vaultk5", "jobsk5", "transferk5", "arkseal"][names.index(name)])
        # Transfer-K5 holds the queue and the compare and sync section.
        ui.click("Transfer-K5")
        self.assertEqual([ui.text_of(t) for t in ui.all("[data-transfer-app] [role=tab]")], ["Queue", "Compare & Sync"])
        ui.click("Arkseal-K5")
        ui.wait_text("Arkseal-K5")

        # On Linux the window buttons sit at the right of the bar.
        controls = [b.get_attribute("aria-label") for b in ui.all("header > div:last-child button")]
        self.assertEqual(controls, ["Minimize", "Maximize", "Close"])

        # The activity panel: tabs and their empty states; the backdrop closes it.
        ui.click("Toggle Activity Panel")
        ui.wait_text("No active transfers")
        # The first login's workspace restore has logged its line; cleared, the log is empty.
        ui.driver.find_element(By.XPATH, "//button[starts-with(normalize-space(.), 'Logs')]").click()
        ui.wait_text("No workspaces to restore")
        ui.click("Clear Logs")
        ui.wait_text("No logs")
        ui.click("External Files")
        ui.wait_text("No workspace active")
        ui.screenshot("activity-panel")
        ui.click("Close panel")
        ui.wait_gone("Activity Panel")

        # The profile menu locks too.
        ui.click("Profile menu")
        ui.menu_item("Lock Application").click()
        ui.one("[data-testid=lock-screen]")


if __name__ == "__main__":
    unittest.main()
