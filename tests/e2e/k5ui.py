"""Helpers for driving the front end's screens like a person: find by text or label, type, press shortcuts."""

import json
import os
import time
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from k5e2e import SharedAppTestCase, create_profile, wait_until

STRONG = "Secret123!"  # passes the page and the core's password rules


def xpath_text(text):
    """An XPath literal for any text (quotes included)."""
    if "'" not in text:
        return f"'{text}'"
    if '"' not in text:
        return f'"{text}"'
    return "concat(" + ", \"'\", ".join(f"'{part}'" for part in text.split("'")) + ")"


class Screen:
    """The app's page in one running session."""

    def __init__(self, session):
        self.session = session
        self.driver = session.driver

    # --- finding ----------------------------------------------------------------------------------------
    def all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def one(self, css, timeout=15):
        return wait_until(lambda: next((e for e in self.all(css) if e.is_displayed()), None), timeout, what=css)

    def button(self, name, timeout=15):
        """A shown button whose text or accessible label is `name`."""
        q = xpath_text(name)
        path = f"//button[normalize-space(.)={q} or @aria-label={q}]"
        return wait_until(lambda: next((e for e in self.driver.find_elements(By.XPATH, path) if e.is_displayed()), None),
                          timeout, what=f"button {name!r}")

    def text_of(self, element):
        return self.session.js("return arguments[0].innerText.trim()", element)

    def find_tab(self, label):
        """The shown tab button whose text starts with `label` (a count may follow the name)."""
        path = f"//button[@role='tab'][starts-with(normalize-space(.), {xpath_text(label)})]"
        return wait_until(lambda: next((e for e in self.driver.find_elements(By.XPATH, path) if e.is_displayed()), None),
                          what=f"tab {label!r}")

    def workspace_tab(self, title):
        """The shown workspace's tab called `title`."""
        tabs = "[role=tab][data-tab-id]"
        return wait_until(lambda: next((e for e in self.all(tabs) if e.is_displayed() and self.text_of(e) == title), None),
                          what=f"the tab {title!r}")

    def menu_item(self, name):
        path = f"//*[@role='menuitem'][starts-with(normalize-space(.), {xpath_text(name)})]"
        return wait_until(lambda: next(iter(self.driver.find_elements(By.XPATH, path)), None), what=f"menu item {name!r}")

    def shows(self, text):
        """Whether the page holds the text (as written, before styles change case or cut it)."""
        return text in self.session.js("return document.getElementById('root').textContent")

    def wait_text(self, text, timeout=15):
        wait_until(lambda: self.shows(text), timeout, what=f"the text {text!r}")

    def wait_gone(self, text, timeout=15):
        wait_until(lambda: not self.shows(text), timeout, what=f"the text {text!r} to go")

    def error_text(self):
        boxes = [e.text for e in self.all("[role=alert]") if e.is_displayed()]
        return boxes[0] if boxes else ""

    # --- acting -----------------------------------------------------------------------------------------
    def click(self, name):
        self.button(name).click()

    def type_into(self, css, text, clear=True):
        field = self.one(css)
        if not clear:
            field.send_keys(text)
            return field
        for _ in range(3):
            field.clear()
            # clear() fires no input event: React keeps its own value and writes it back on its next render
            # (a list that polls), so the text would land after it. Deleting by keys tells React; a render
            # between the selection and the deletion still leaves text, so the result is read back.
            field.send_keys(Keys.CONTROL, "a")
            field.send_keys(Keys.BACKSPACE)
            field.send_keys(text)
            if field.get_attribute("value") in (text, None):
                break
        return field

    def set_number(self, css, value):
        """Replaces a number field's value (typed, so React hears it)."""
        field = self.one(css)
        field.send_keys(Keys.CONTROL, "a", Keys.NULL)
        field.send_keys(str(value))
        wait_until(lambda: field.get_attribute("value") == str(value), what=f"{css} = {value}")

    def shortcut(self, key, shift=False):
        """Ctrl (+ Shift) + key, sent to the focused element."""
        chain = ActionChains(self.driver).key_down(Keys.CONTROL)
        if shift:
            chain = chain.key_down(Keys.SHIFT)
        chain = chain.send_keys(key)
        if shift:
            chain = chain.key_up(Keys.SHIFT)
        chain.key_up(Keys.CONTROL).perform()

    def press(self, key):
        ActionChains(self.driver).send_keys(key).perform()

    def press_button(self, name):
        """A click the page receives even while a notification covers the button."""
        self.session.js("arguments[0].click()", self.button(name))

    def toast(self, text):
        self.wait_text(text)

    # --- the app's own screens ----------------------------------------------------------------------------
    def skip_tour_to_create_form(self):
        self.wait_text("Step 1 of 5")
        self.click("Skip Intro")
        self.one("#profile-name")

    def fill_create_form(self, name, password, confirm=None):
        self.type_into("#profile-name", name)
        self.type_into("#profile-password", password)
        self.type_into("#profile-password-confirm", password if confirm is None else confirm)
        self.click("Create Profile")

    def choose_profile(self, profile_id):
        self.one(f"button[data-profile-id='{profile_id}']").click()
        self.one("#login-password")

    def unlock_profile(self, password):
        self.type_into("#login-password", password)
        self.click("Unlock Profile")

    def wait_unlocked(self):
        self.one("nav[aria-label='Main navigation']")

    def log_in(self, profile_id, password=STRONG):
        """Picks the profile on the login screen and unlocks it; answers the screen."""
        self.choose_profile(profile_id)
        self.unlock_profile(password)
        self.wait_unlocked()
        return self

    def reload_and_log_in(self, profile_id, password=STRONG):
        """A freshly loaded page, logged in to the profile through its login screen; answers the screen."""
        self.session.reload()
        return self.log_in(profile_id, password)

    def root_font_size(self):
        return self.session.js("return getComputedStyle(document.documentElement).fontSize")

    def screenshot(self, name):
        """Kept only when K5_E2E_SCREENSHOTS names a directory, for looking at the screens by eye."""
        folder = os.environ.get("K5_E2E_SCREENSHOTS")
        if folder:
            time.sleep(1.5)  # let transitions settle before the snapshot
            Path(folder).mkdir(parents=True, exist_ok=True)
            self.driver.save_screenshot(str(Path(folder) / f"{name}.png"))


def saved_workspaces(app):
    """The workspaces the page saved for its next start, as it stored them; None before it saved any."""
    return json.loads(app.js("return localStorage.getItem('connextk5_workspaces')") or "null")


def set_preferences(app, **preferences):
    """Lays `preferences` over the page's stored ones; a page loaded afterwards reads them."""
    app.js("const p = JSON.parse(localStorage.getItem('appPreferences') || '{}');"
           "localStorage.setItem('appPreferences', JSON.stringify(Object.assign(p, arguments[0])))", preferences)


def start_logged_in(test, screen=Screen, **extra_env):
    """A new app (an AppTestCase's) with a new profile, its page logged in through the login screen; answers
    (app, screen, profile)."""
    app = test.start_app(**extra_env)
    profile = create_profile(app, STRONG)
    return app, screen(app).reload_and_log_in(profile["id"]), profile


class LoggedInTestCase(SharedAppTestCase):
    """One app and one profile for the class; each test starts on a fresh page logged in to it, driven through
    `self.ui`, a `screen`."""

    screen = Screen

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.profile = create_profile(cls.app, STRONG)

    def setUp(self):
        super().setUp()
        # Nothing an earlier test left open is rebuilt at login: each test starts with no workspaces.
        self.app.js("localStorage.removeItem('connextk5_workspaces')")
        self.ui = self.screen(self.app).log_in(self.profile["id"])
