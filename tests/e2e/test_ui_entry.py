"""The first screens on the real app: first run, the create form's checks, unlock, lock, logout, delete and reset."""

import unittest

from k5e2e import AppTestCase, create_profile, wait_until
from k5ui import STRONG, Screen
from selenium.webdriver.common.keys import Keys

CORE_UPPERCASE_RULE = "Invalid input: Password must contain at least one uppercase letter (A-Z)"


class FirstRunAndUnlock(AppTestCase):
    def test_first_run_create_unlock_lock_logout_and_login_again(self):
        app = self.start_app()
        ui = Screen(app)

        # The tour: five slides, "Back" only after the first, "Get Started" on the last.
        ui.wait_text("Step 1 of 5")
        self.assertFalse(ui.shows("Back"))
        for step in range(2, 6):
            ui.click("Next")
            ui.wait_text(f"Step {step} of 5")
        self.assertFalse(ui.shows("Skip Intro"))
        ui.click("Get Started")

        # The create form shows every password rule before the first try and ticks them off while typing;
        # it checks on the page first, then the core's rules answer with their own text.
        ui.one("#profile-name")
        self.assertEqual(ui.all("button[aria-label='Back to profiles']"), [], "no way back on a first run")
        rules = lambda: [(ui.text_of(e), e.get_attribute("data-rule-met")) for e in ui.all("[aria-label='Password rules'] li")]
        self.assertEqual(rules(), [("At least 8 characters", "false"), ("An uppercase letter (A-Z)", "false"),
                                   ("A lowercase letter (a-z)", "false"), ("A number (0-9)", "false")])
        cases = [
            ("   ", STRONG, None, "Profile name cannot be empty"),
            ("Ops", "Abc123!", None, "Password must be at least 8 characters long"),
            ("Ops", STRONG, STRONG + "x", "Passwords do not match"),
            ("Ops", "abcdefgh", None, CORE_UPPERCASE_RULE),
        ]
        for name, password, confirm, message in cases:
            with self.subTest(message=message):
                ui.fill_create_form(name, password, confirm)
                wait_until(lambda: ui.error_text() == message, what=message)
        self.assertEqual(app.invoke("get_profiles"), [], "a refused password leaves no profile")

        ui.type_into("#profile-password", "abcdefgh")
        self.assertIn("Password strength: Weak", ui.driver.find_element("css selector", "form").text)
        self.assertEqual([met for _, met in rules()], ["true", "false", "true", "false"])
        ui.fill_create_form("  Ops Team", STRONG)

        # The first run is over and the new profile is open: its password is not asked a third time.
        ui.wait_unlocked()
        [profile] = app.invoke("get_profiles")
        self.assertEqual(profile["displayName"], "  Ops Team")
        self.assertEqual(ui.button("ConnectK5").get_attribute("aria-pressed"), "true")
        ui.screenshot("unlocked-light")

        # Lock with the shortcut: the bar goes, the app beneath is inert and its shortcuts do nothing.
        ui.shortcut("l")
        ui.one("[data-testid=lock-screen]")
        self.assertEqual(ui.all("nav[aria-label='Main navigation']"), [])
        self.assertTrue(app.js("return document.querySelector('[inert]') !== null"))
        ui.shortcut("`")
        ui.shortcut("l", shift=True)
        self.assertFalse(ui.shows("Are you sure you want to logout?"))
        ui.screenshot("locked")

        ui.type_into("#lock-password", "Wrong123!")
        ui.press(Keys.ENTER)
        wait_until(lambda: ui.error_text() == "Incorrect password", what="the lock screen's error")
        ui.one("[data-testid=lock-screen]")
        ui.type_into("#lock-password", STRONG)
        ui.click("Unlock Application")
        ui.wait_unlocked()
        self.assertEqual(ui.all("[data-testid=lock-screen]"), [])
        self.assertEqual(ui.button("ConnectK5").get_attribute("aria-pressed"), "true", "same sub-application")
        self.assertFalse(app.js("return document.querySelector('[inert]') !== null"))

        # Logout: the shortcut opens the confirmation and Escape closes it; the profile menu logs out.
        ui.shortcut("l", shift=True)
        ui.wait_text("Are you sure you want to logout? All active connections will be closed.")
        ui.press(Keys.ESCAPE)
        ui.wait_gone("Are you sure you want to logout?")
        ui.click("Profile menu")
        ui.menu_item("Logout").click()
        ui.click("Logout")  # the confirmation's button
        ui.wait_text("Logged out successfully")
        ui.wait_text("Welcome Back")
        self.assertEqual(app.refused("authenticate", {"password": STRONG}), "Authentication error: No active profile")

        # And in again: the login screen lists the profile, refuses a wrong password, and takes the keyboard.
        ui.wait_text("Last used: Recently")
        ui.choose_profile(profile["id"])
        ui.unlock_profile("Wrong123!")
        wait_until(lambda: ui.error_text() == "Incorrect password", what="the wrong-password error")
        self.assertEqual(ui.one("#login-password").get_attribute("value"), "")
        ui.type_into("#login-password", STRONG)
        ui.press(Keys.ENTER)
        ui.wait_unlocked()
        # The log was emptied at logout; its one line is the login's restore finding nothing to bring back.
        self.assertEqual(ui.button("Toggle Activity Panel").get_attribute("title"), "Activity Panel (1 items)")
        ui.click("Toggle Activity Panel")
        ui.driver.find_element("xpath", "//*[@role='tab'][starts-with(normalize-space(.), 'Logs')]").click()
        ui.wait_text("No workspaces to restore")
        ui.press(Keys.ESCAPE)
        ui.wait_gone("No workspaces to restore")

        # Enter in the logout confirmation logs out as its button does.
        ui.shortcut("l", shift=True)
        ui.wait_text("Are you sure you want to logout?")
        ui.press(Keys.ENTER)
        ui.wait_text("Welcome Back")


class ProfileRemoval(AppTestCase):
    def test_delete_through_its_dialog_and_reset_a_forgotten_password(self):
        app = self.start_app()
        hostile = '<img src=x onerror="window.__pwned=1">'
        keep = create_profile(app, STRONG, name="Keep")
        gone = create_profile(app, STRONG, name=hostile)
        app.invoke("logout")
        app.reload()
        ui = Screen(app)
        ui.screenshot("login-light")

        # A name from the core is text, never markup.
        ui.wait_text(hostile)
        self.assertIsNone(app.js("return window.__pwned"))
        self.assertEqual(app.js("return document.querySelectorAll('#root img[src=x]').length"), 0)

        ui.choose_profile(gone["id"])
        ui.click("Delete this profile")
        phrase = f"yes i like to remove {hostile}"
        self.assertEqual(ui.one("[role=dialog] code").text, phrase)
        delete = ui.button("Delete Profile", timeout=5)
        ui.type_into("#delete-profile-password", "Wrong123!")
        ui.type_into("#delete-profile-phrase", phrase + " ")
        ui.wait_text("Text does not match. Please type exactly as shown.")
        self.assertFalse(delete.is_enabled())
        ui.type_into("#delete-profile-phrase", phrase.upper())
        ui.wait_gone("Text does not match.")
        ui.press(Keys.ENTER)
        wait_until(lambda: ui.error_text() == "Incorrect password", what="the delete dialog's error")
        ui.type_into("#delete-profile-password", STRONG)
        ui.press(Keys.ENTER)

        ui.wait_gone(hostile)
        ui.wait_text("Select a profile to continue")
        self.assertEqual([p["id"] for p in app.invoke("get_profiles")], [keep["id"]])
        self.assertFalse((self.workspace.app_data_dir / f"{gone['id']}.db").exists())

        # A forgotten password: the reset removes that profile after its phrase, and a new one is set up.
        ui.choose_profile(keep["id"])
        ui.click("Forgot your password?")
        ui.wait_text("Reset Master Password")
        reset = ui.button("Reset Database")
        self.assertFalse(reset.is_enabled())
        ui.type_into("#reset-phrase", "yes i like to reset keep")
        reset.click()
        ui.one("#profile-name")
        self.assertEqual(app.invoke("get_profiles"), [])
        ui.click("Back to profiles")
        ui.wait_text("Add Profile")


if __name__ == "__main__":
    unittest.main()
