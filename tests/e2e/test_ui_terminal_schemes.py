"""Terminal colour schemes and highlighting in the real window against real sshd: a scheme file imported through
Settings (a broken one refused with its reason, changing nothing) and made the default; a server with a scheme of
its own draws its terminal with that scheme, another with the default, and a scheme chosen in a server's form
redraws its open terminal. Highlighting rules of one server, edited in Settings, colour and embolden the output
of its open terminal."""

import json
import tempfile
from pathlib import Path

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from k5e2e import wait_until
from k5ui import start_logged_in
from sshd import SshdTestCase, add_loopback_server
from test_ui_connect import Connect

ANSI = ["black", "red", "green", "yellow", "blue", "purple", "cyan", "white", "brightBlack", "brightRed",
        "brightGreen", "brightYellow", "brightBlue", "brightPurple", "brightCyan", "brightWhite"]
HARBOUR = {"name": "Harbour", "foreground": "#d0d0d0", "background": "#123456", "cursorColor": "#ffcc00",
           **{name: f"#{i:02x}{i:02x}{i:02x}" for i, name in enumerate(ANSI)}}


class Schemes(Connect):
    def terminal_colours(self):
        """The shown terminal's scheme as its emulator records it, its background, and the view's around it."""
        return self.session.js(
            "const host = arguments[0], x = host.querySelector('.xterm');"
            "return [x.dataset.scheme, host.k5Terminal.options.theme.background,"
            " getComputedStyle(host.closest('[data-terminal-session]')).backgroundColor];",
            self.active_terminal())

    def wait_colours(self, expected):
        wait_until(lambda: self.terminal_colours() == expected, what=f"the terminal drawn with {expected}")

    def bold_highlights(self):
        """(text, colour, weight) of each bold highlight drawn over the shown terminal."""
        return self.session.js(
            "return [...arguments[0].querySelectorAll('.xterm-decoration[data-bold]')].map(d =>"
            " [d.textContent, getComputedStyle(d).color, getComputedStyle(d).fontWeight]);", self.active_terminal())

    def check(self, scope_css, label):
        self.one(scope_css).find_element(By.XPATH, f".//label[contains(., '{label}')]/input").click()

    def import_scheme(self, path):
        self.session.workspace.answer_dialogs(open=str(path))
        self.click("Import Scheme File…")


class TerminalSchemesTest(SshdTestCase):
    def test_a_server_draws_with_its_scheme_and_the_others_with_the_imported_default(self):
        app, ui, profile = start_logged_in(self, Schemes)
        add_loopback_server(app, self.sshd, name="web1", terminalScheme="Dracula")
        add_loopback_server(app, self.sshd, name="web2")
        ui.reload_and_log_in(profile["id"])
        files = Path(tempfile.mkdtemp(dir=self.workspace.root))
        (files / "cut.json").write_text('{"name": "Cut", "black": ')
        (files / "harbour.json").write_text(json.dumps(HARBOUR))

        ui.click("Open settings")
        ui.click("Terminal Colours")
        ui.import_scheme(files / "cut.json")
        ui.wait_text("The Windows Terminal scheme is not valid JSON")
        self.assertEqual(ui.all("input[aria-label='Cut']"), [])
        ui.import_scheme(files / "harbour.json")
        ui.wait_text("Imported Harbour")
        ui.one("input[aria-label='Harbour']").click()
        ui.click("Save")
        ui.wait_gone("Import Scheme File…")
        # The default and the imported scheme are kept in the profile, so they go with its sync.
        saved = wait_until(lambda: app.invoke("get_profile_preferences").get("terminalSchemes"),
                           what="the schemes in the profile")
        self.assertEqual(saved["default"], "Harbour")
        self.assertEqual([s["name"] for s in saved["imported"]], ["Harbour"])

        ui.open_server("web1", "Terminal")
        ui.workspace_tab("web1")
        ui.wait_colours(["Dracula", "#282a36", "rgb(40, 42, 54)"])
        ui.show_servers()
        ui.open_server("web2", "Terminal")
        ui.workspace_tab("web2")
        ui.wait_colours(["Harbour", "#123456", "rgb(18, 52, 86)"])

        # A scheme chosen in web2's form redraws its open terminal and is kept with the server.
        ui.show_servers()
        ui.session.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true}))", ui.tree_row("web2"))
        ui.menu_item("Edit Server").click()
        ui.session.js("arguments[0].scrollIntoView()", ui.one("#server-scheme"))
        Select(ui.one("#server-scheme")).select_by_visible_text("Nord")
        ui.click("Update Server")
        ui.wait_colours(["Nord", "#2e3440", "rgb(46, 52, 64)"])
        self.assertEqual({s["name"]: s["terminalScheme"] for s in app.invoke("list_servers")},
                         {"web1": "Dracula", "web2": "Nord"})

    def test_a_servers_own_highlighting_rule_colours_and_emboldens_its_open_terminal(self):
        app, ui, profile = start_logged_in(self, Schemes)
        web1 = add_loopback_server(app, self.sshd, name="web1")
        ui.reload_and_log_in(profile["id"])
        ui.open_server("web1", "Terminal")
        ui.workspace_tab("web1")

        ui.click("Open settings")
        ui.click("Highlighting")
        Select(ui.one("#highlight-scope")).select_by_visible_text("web1")
        ui.check("[data-preferences-page]", "Rules of its own for this server")
        ui.click("Add Rule")
        ui.type_into("input[aria-label='Pattern of rule 5']", "(z+)+")
        ui.check("[data-highlight-rule='4']", "Regex")
        ui.click("Save")
        ui.wait_text("could hang the terminal; rewrite it without nesting")
        ui.type_into("input[aria-label='Pattern of rule 5']", "zebra")
        ui.check("[data-highlight-rule='4']", "Bold")
        ui.click("Save")
        ui.wait_gone("Words and patterns coloured in terminal output")
        rules = wait_until(lambda: app.js("return JSON.parse(localStorage.getItem('appPreferences'))")
                           .get("highlightRules"), what="the rules saved")
        self.assertEqual(rules["servers"][web1["id"]][4],
                         {"pattern": "zebra", "regex": True, "color": "#f14c4c", "bold": True})

        ui.type_in_terminal("echo zebra-$((6*7))\n")
        ui.wait_terminal("zebra-42")
        wait_until(lambda: ["zebra", "rgb(241, 76, 76)", "700"] in ui.bold_highlights(), what="zebra in bold")
