"""The terminal workbench in the real window against real sshd: a workspace split into four panes on two servers
(each its own sshd, one under a host name of its own), input broadcast to all of them, the layout back after a
restart, and a snippet with a placeholder sent from the command palette."""

import os
import pwd
import re
import shutil
import socket
import tempfile
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from k5e2e import PrivateBus, wait_until
from k5ui import saved_workspaces, set_preferences, start_logged_in
from sshd import (PASSWORD, USER, Sshd, SshAgent, SshdTestCase, add_loopback_server, make_key, user_folder,
                  user_home)
from test_ui_connect import Connect

WEB2_HOST = "k5-web2"

# In the page: the offset from the centre of a terminal's screen to the middle of `word` on the last line that holds
# only it.
CELL_OFFSET = """
const [host, word] = arguments;
const t = host.k5Terminal, b = t.buffer.active;
const r = host.querySelector('.xterm-screen').getBoundingClientRect();
for (let i = b.length - 1; i >= 0; i--) {
  if (b.getLine(i).translateToString(true).trim() !== word) continue;
  const w = r.width / t.cols, h = r.height / t.rows;
  return [(word.length / 2) * w - r.width / 2, (i - b.viewportY + 0.5) * h - r.height / 2];
}
return null;
"""


def saved_workspaces_now(app):
    saved = saved_workspaces(app)
    return saved["workspaces"] if saved else []


class Workbench(Connect):
    def workspace_button(self, label):
        return self.one(f"[data-workspace-id] button[aria-label='{label}']")

    def split(self, direction):
        self.session.js("arguments[0].click()", self.workspace_button(f"Split {direction}"))
        wait_until(lambda: self.focused_pane().get_attribute("data-pane-tab") == "", what="a new empty pane")

    def focused_pane(self):
        return self.one("[data-pane-id][data-focused='1']")

    def open_in_focused_pane(self, server=None):
        """A terminal of the workspace's own server, or of `server`, in the focused (empty) pane."""
        pane = self.focused_pane()
        if server:
            Select(pane.find_element(By.CSS_SELECTOR, "select")).select_by_visible_text(server)
        else:
            pane.find_element(By.XPATH, ".//button[normalize-space(.)='Terminal']").click()
        wait_until(lambda: pane.get_attribute("data-pane-tab") != "", what="the pane's terminal")

    def pane_terminals(self):
        """(tab title, terminal host element) of every pane, in reading order."""
        out = []
        for pane in self.all("[data-pane-id]"):
            if not pane.is_displayed():
                continue
            tab_id = pane.get_attribute("data-pane-tab")
            title = self.session.js("return arguments[0].textContent.trim()", self.one(f"[role=tab][data-tab-id='{tab_id}']"))
            out.append((title, self.one(f"[data-tab-body='{tab_id}'] .k5-terminal")))
        return out

    def text_of_terminal(self, host):
        return self.session.js(
            "const b = arguments[0].k5Terminal.buffer.active; const out = [];"
            "for (let i = 0; i < b.length; i++) out.push(b.getLine(i).translateToString(true));"
            "return out.join('\\n');", host)


class WorkbenchTest(SshdTestCase):
    def setUp(self):
        super().setUp()
        self.web2 = Sshd(hostname=WEB2_HOST)
        self.addCleanup(self.web2.close)

    def start(self):
        app, ui, profile = start_logged_in(self, Workbench)
        add_loopback_server(app, self.sshd, name="web1")
        add_loopback_server(app, self.web2, name="web2")
        ui.reload_and_log_in(profile["id"])
        ui.open_server("web1", "Terminal")
        ui.workspace_tab("web1")
        return app, ui, profile

    def start_with_web1_in_prod(self, web2=False, **preferences):
        """web1 in a folder "Prod" marked red and labelled PROD (and, if asked, web2 unmarked), logged in."""
        app, ui, profile = start_logged_in(self, Workbench)
        prod = app.invoke("create_folder", {"name": "Prod"})["id"]
        app.invoke("set_folder_marks", {"id": prod, "color": "#dc2626", "label": "PROD"})
        add_loopback_server(app, self.sshd, name="web1", folderId=prod)
        if web2:
            add_loopback_server(app, self.web2, name="web2")
        if preferences:
            set_preferences(app, **preferences)
        ui.reload_and_log_in(profile["id"])
        return app, ui, profile

    def test_four_panes_on_two_servers_take_one_broadcast_and_come_back_after_a_restart(self):
        app, ui, profile = self.start()
        # web1 | web2 on top, then each half split down: web1 / web2 on the left, web2 / web1 on the right.
        ui.split("Right")
        ui.open_in_focused_pane("web2")
        ui.split("Down")
        ui.open_in_focused_pane()
        ui.pane_terminals()[0][1].click()
        ui.split("Down")
        ui.open_in_focused_pane("web2")
        wait_until(lambda: len(ui.all("[data-terminal-session]")) == 4, what="four terminals")
        self.assertEqual(ui.one("[data-pane-count]").get_attribute("data-pane-count"), "4")

        ui.session.js("arguments[0].click()", ui.workspace_button("Broadcast Input"))
        wait_until(lambda: len(ui.all("[data-broadcast-badge]")) == 4, what="four panes receiving broadcast")
        # Each shell is ready once it has drawn its prompt.
        for _, host in ui.pane_terminals():
            wait_until(lambda: "$" in ui.text_of_terminal(host), what="a prompt")
        ui.pane_terminals()[1][1].click()
        ui.press("hostname\n")
        expected = {"web1": socket.gethostname(), "web2": WEB2_HOST}
        self.assertNotEqual(expected["web1"], WEB2_HOST)
        for title, host in ui.pane_terminals():
            server = "web2" if title.startswith("web2") else "web1"
            wait_until(lambda: expected[server] in ui.text_of_terminal(host).splitlines(),
                       what=f"{expected[server]!r} answered in {title}")
            self.assertEqual(ui.text_of_terminal(host).count("hostname"), 1, f"typed once into {title}")

        def saved_panes():
            saved = saved_workspaces(app)
            return saved and saved["workspaces"] and saved["workspaces"][0].get("panes")

        wait_until(lambda: saved_panes() and saved_workspaces(app)["workspaces"][0].get("broadcast"),
                   what="the layout in the snapshot")
        before = [title for title, _ in ui.pane_terminals()]

        app = self.restart_app()
        ui = Workbench(app)
        ui.wait_text("Welcome Back")
        ui.log_in(profile["id"])
        wait_until(lambda: len(ui.all("[data-terminal-session]")) == 4, timeout=60, what="four terminals again")
        self.assertEqual(ui.one("[data-pane-count]").get_attribute("data-pane-count"), "4")
        self.assertEqual([title for title, _ in ui.pane_terminals()], before)
        self.assertEqual(len(ui.all("[data-broadcast-badge]")), 4)
        # The restored web2 panes are on web2 again.
        for title, host in ui.pane_terminals():
            if title.startswith("web2"):
                wait_until(lambda: "$" in ui.text_of_terminal(host), what="a prompt")
        ui.pane_terminals()[0][1].click()
        ui.press("echo pane-$((6*7)); hostname\n")
        for title, host in ui.pane_terminals():
            server = "web2" if title.startswith("web2") else "web1"
            wait_until(lambda: expected[server] in ui.text_of_terminal(host).splitlines(),
                       what=f"{expected[server]!r} answered in {title} after the restart")

    def test_a_saved_layout_opens_again_in_one_action_on_its_servers(self):
        app, ui, _ = self.start()
        ui.split("Right")
        ui.open_in_focused_pane("web2")
        ui.session.js("arguments[0].click()", ui.workspace_button("Saved Layouts"))
        name = ui.one("input[aria-label='Layout name']")
        self.assertEqual(name.get_attribute("value"), "2 panes on web1, web2")
        ui.type_into("input[aria-label='Layout name']", "web: 2 panes")
        ui.click("Save Layout")
        row = ui.one("[data-layout-row='web: 2 panes']")
        row.find_element(By.XPATH, ".//button[normalize-space(.)='Rename']").click()
        ui.type_into("input[aria-label='New layout name']", "web pair")
        ui.press(Keys.ENTER)
        ui.one("[data-layout-row='web pair']")
        self.assertEqual([l["name"] for l in app.invoke("list_vault_layouts")], ["web pair"])
        ui.press(Keys.ESCAPE)
        ui.wait_gone("Saved Layouts")

        ui.shortcut("p", shift=True)
        ui.type_into("input[aria-label='Search snippets, commands, servers and actions']", "web pair")
        wait_until(lambda: ui.all("[data-palette-entry^='l-']"), what="the layout in the palette")
        ui.press(Keys.ENTER)
        wait_until(lambda: len(ui.all("[data-terminal-session]")) == 4, timeout=60, what="two more terminals")
        wait_until(lambda: len(saved_workspaces_now(app)) == 2, what="the new workspace in the snapshot")
        terminals = ui.pane_terminals()
        self.assertEqual([title for title, _ in terminals], ["web1", "web2"])
        ui.session.js("arguments[0].click()", ui.workspace_button("Broadcast Input"))
        for _, host in terminals:
            wait_until(lambda: "$" in ui.text_of_terminal(host), what="a prompt")
        terminals[0][1].click()
        ui.press("hostname\n")
        for (title, host), expected in zip(terminals, [socket.gethostname(), WEB2_HOST]):
            wait_until(lambda: expected in ui.text_of_terminal(host).splitlines(), what=f"{expected!r} in {title}")

        ui.session.js("arguments[0].click()", ui.workspace_button("Saved Layouts"))
        ui.one("[data-layout-row='web pair']").find_element(By.XPATH, ".//button[normalize-space(.)='Delete']").click()
        ui.wait_text("No saved layouts yet")
        self.assertEqual(app.invoke("list_vault_layouts"), [])

    def test_the_palette_sends_a_snippet_after_asking_for_its_placeholder(self):
        app, ui, _ = self.start()
        app.invoke("create_vault_snippet",
                   {"input": {"name": "greet", "body": "echo hi-$((40+2))-{{who}}", "runAtOnce": True}})
        ui.type_in_terminal("")
        wait_until(lambda: "$" in ui.terminal_text(), what="a prompt")
        ui.shortcut("p", shift=True)
        ui.type_into("input[aria-label='Search snippets, commands, servers and actions']", "greet")
        wait_until(lambda: ui.all("[data-palette-entry]"), what="the snippet in the palette")
        ui.press(Keys.ENTER)
        # The form opens on its field, and sends nothing while it is empty.
        wait_until(lambda: app.js("return document.activeElement.dataset.placeholder") == "who",
                   what="the placeholder focused")
        ui.press(Keys.ENTER)
        ui.wait_text("Enter a value for who")
        self.assertNotIn("hi-42-", ui.terminal_text())
        ui.type_into("input[data-placeholder='who']", "world")
        ui.press(Keys.ENTER)
        ui.wait_terminal("hi-42-world")

        # Edited and deleted from the palette.
        ui.shortcut("p", shift=True)
        ui.type_into("input[aria-label='Search snippets, commands, servers and actions']", "greet")
        ui.one("[aria-label='Edit snippet greet']").click()
        ui.wait_text("Edit Snippet")
        ui.type_into("#snippet-body", "echo edited-$((40+2))")
        ui.click("Save Snippet")
        ui.toast('Snippet "greet" saved')
        self.assertEqual([(s["name"], s["body"]) for s in app.invoke("list_vault_snippets", {})],
                         [("greet", "echo edited-$((40+2))")])
        ui.shortcut("p", shift=True)
        ui.type_into("input[aria-label='Search snippets, commands, servers and actions']", "greet")
        self.workspace.answer_dialogs(confirm=True)
        ui.one("[aria-label='Delete snippet greet']").click()
        ui.toast('Snippet "greet" deleted')
        self.assertEqual(app.invoke("list_vault_snippets", {}), [])
        wait_until(lambda: not ui.all("[aria-label='Edit snippet greet']"), what="the row gone")

    def test_quick_connect_reaches_an_unsaved_host_and_saves_it_on_request(self):
        app, ui, _ = start_logged_in(self, Workbench)
        ui.quick_connect(f"{USER}@127.0.0.1:{self.sshd.port}", PASSWORD)
        ui.type_in_terminal("echo quick-$((40+2))\n")
        ui.wait_terminal("quick-42")
        self.assertEqual(app.invoke("list_servers"), [], "nothing saved yet")
        # An unsaved host is not rebuilt at the next login.
        wait_until(lambda: saved_workspaces(app) is not None, what="the snapshot")
        self.assertEqual(saved_workspaces(app)["workspaces"], [])

        ui.click("Save to inventory")
        wait_until(lambda: app.invoke("list_servers"), what="the saved server")
        server = app.invoke("list_servers")[0]
        self.assertEqual((server["host"], server["port"], server["username"], server["authType"]),
                         ("127.0.0.1", self.sshd.port, USER, "password"))
        wait_until(lambda: [w["serverId"] for w in saved_workspaces(app)["workspaces"]] == [server["id"]],
                   what="the workspace saved on its server")

    def test_ssh_addresses_open_terminals_in_the_one_window(self):
        """The first start's address connects as quick connect does; a later start hands its address to the
        window already open (over the session bus) and ends, and that window opens the saved server it names."""
        home = user_home(self)
        key = make_key(home / ".ssh" / "id_ed25519")
        self.sshd.authorize(f"{key}.pub")
        agent = SshAgent()
        self.addCleanup(agent.close)
        agent.add(key)
        bus = PrivateBus()
        self.addCleanup(bus.close)
        env = {"HOME": str(home), "SSH_AUTH_SOCK": str(agent.socket), "DBUS_SESSION_BUS_ADDRESS": bus.address}
        address = f"ssh://{USER}@127.0.0.1:{self.sshd.port}"
        app, ui, profile = start_logged_in(self, Workbench, app_args=[address], **env)
        ui.wait_text(f"{USER}@127.0.0.1:{self.sshd.port}")
        ui.type_in_terminal("echo url-$((40+2))\n")
        ui.wait_terminal("url-42")

        add_loopback_server(app, self.sshd, name="web1")
        ui.reload_and_log_in(profile["id"])
        later = self.launch_directly(address, **env)
        out, _ = later.communicate(timeout=60)
        self.assertEqual(later.returncode, 0, out)
        self.assertIn("the address went to the window already open", out)
        ui.workspace_tab("web1")
        ui.type_in_terminal("echo handed-$((40+2))\n")
        ui.wait_terminal("handed-42")

    def test_a_session_log_holds_what_the_terminal_received(self):
        app, ui, profile = start_logged_in(self, Workbench)
        add_loopback_server(app, self.sshd, name="web1")
        logs = Path(tempfile.mkdtemp(prefix="k5logs-"))
        self.addCleanup(shutil.rmtree, logs, True)
        app.invoke("save_session_log_settings",
                   {"settings": {"enabled": True, "folder": str(logs / "ssh"), "nameTemplate": "{server}-{user}.log"}})
        # About 10 MB of coloured lines, in a file the test user can read.
        source = Path(tempfile.mkdtemp(prefix="k5out-"))
        self.addCleanup(shutil.rmtree, source, True)
        os.chmod(source, 0o755)
        lines = [f"line {i:07d} \x1b[1;3{i % 8}m{'x' * 50}\x1b[0m end" for i in range(150_000)]
        (source / "out.txt").write_text("\n".join(lines) + "\n")
        os.chmod(source / "out.txt", 0o644)
        ui.reload_and_log_in(profile["id"])
        ui.open_server("web1", "Terminal")
        ui.workspace_tab("web1")
        wait_until(lambda: "$" in ui.terminal_text(), what="a prompt")
        ui.type_in_terminal(f"cat {source / 'out.txt'}; echo DONE-$((40+2))\n")
        ui.wait_terminal("DONE-42", timeout=180)

        log = logs / "ssh" / f"web1-{USER}.log"
        self.assertEqual(oct(os.stat(logs / "ssh").st_mode & 0o777), "0o700")
        self.assertEqual(oct(os.stat(log).st_mode & 0o777), "0o600")
        text = log.read_text()
        plain = "\n".join(re.sub(r"\x1b\[[0-9;]*m", "", line) for line in lines) + "\n"
        self.assertEqual(text.count(plain), 1, "every line of the output, once, without its colours")
        self.assertGreater(len(text), 10_000_000)
        # The terminal's own lines (its scrollback) are the log's last lines of output.
        shown = [line for line in ui.terminal_text().splitlines() if line.startswith("line ")]
        logged = [line for line in text.splitlines() if line.startswith("line ")]
        self.assertGreater(len(shown), 100)
        self.assertEqual(logged[-len(shown):], shown)
        self.assertEqual(app.invoke("ssh_session_log_path", {"sessionId": ui.terminal_session()}), str(log))

    def test_log_settings_from_the_window_a_local_shell_and_a_reconnect_in_the_same_log(self):
        app, ui, profile = start_logged_in(self, Workbench)
        add_loopback_server(app, self.sshd, name="web1")
        logs = Path(tempfile.mkdtemp(prefix="k5logs-"))
        self.addCleanup(shutil.rmtree, logs, True)
        opened = logs / "opened.log"
        app.invoke("save_editor_preferences", {"preferences": {
            "enabled": True, "editorType": "custom", "customCommand": f"cp {{file}} '{opened}'",
            "autoSync": False, "cleanupOnClose": True}})
        ui.reload_and_log_in(profile["id"])
        ui.click("Open settings")
        ui.click("Session Logs")
        ui.driver.find_element(By.XPATH, "//label[contains(., 'Log sessions to files')]").click()
        ui.type_into("#log-folder", str(logs / "all"))
        ui.type_into("#log-template", "{server}-{user}.log")
        ui.click("Save Log Settings")
        ui.toast("Session log settings saved")
        self.assertEqual(app.invoke("get_session_log_settings", {})["folder"], str(logs / "all"))
        # A folder only a relative path names is refused in the form.
        ui.type_into("#log-folder", "logs")
        ui.click("Save Log Settings")
        ui.wait_text("Choose the folder for the logs (a full path)")
        ui.press(Keys.ESCAPE)

        ui.open_server("web1", "Terminal")
        ui.workspace_tab("web1")
        ui.type_in_terminal("echo before-$((40+2))\n")
        ui.wait_terminal("before-42")
        first = ui.terminal_session()
        ui.type_in_terminal("kill -9 $PPID\n")
        ui.wait_terminal("[DISCONNECTED]")
        # It connects again by itself.
        wait_until(lambda: ui.terminal_session() != first, timeout=30, what="the new session")
        ui.type_in_terminal("echo after-$((40+2))\n")
        ui.wait_terminal("after-42")
        log = logs / "all" / f"web1-{USER}.log"
        wait_until(lambda: "after-42" in log.read_text(), what="the reconnected session in the first log")
        self.assertIn("before-42", log.read_text())
        self.assertEqual(sorted(p.name for p in (logs / "all").iterdir()), [log.name], "one file for both")

        ui.session.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 50, clientY: 50}))",
                      ui.active_terminal())
        ui.menu_item("Open Current Log").click()
        wait_until(lambda: opened.exists() and "after-42" in opened.read_text(), what="the log opened in the editor")

        # A local shell is logged by the default too, under the name "local".
        ui.click("Open local terminal")
        ui.workspace_tab("Local Terminal 1")
        ui.type_in_terminal("echo local-$((40+2))\n")
        ui.wait_terminal("local-42")
        local_log = logs / "all" / f"local-{pwd.getpwuid(os.getuid()).pw_name}.log"
        wait_until(lambda: local_log.exists() and "local-42" in local_log.read_text(), what="the local shell's log")
        self.assertEqual(app.invoke("local_shell_log_path", {"sessionId": ui.terminal_session()}), str(local_log))

    def test_a_workspace_opened_on_its_files_logs_nothing_and_a_wrapped_command_is_logged_once(self):
        logs = Path(tempfile.mkdtemp(prefix="k5logs-"))
        self.addCleanup(shutil.rmtree, logs, True)
        app, ui, profile = start_logged_in(self, Workbench)
        add_loopback_server(app, self.sshd, name="web1")
        app.invoke("save_session_log_settings", {"settings": {"enabled": True, "folder": str(logs / "all")}})
        ui.reload_and_log_in(profile["id"])
        # The workspace's first session goes to its file manager: no terminal, no log.
        ui.open_server("web1", "SFTP Browser")
        ui.workspace_tab("Files")
        ui.wait_text(USER)
        self.assertEqual(list((logs / "all").iterdir()) if (logs / "all").exists() else [], [])

        ui.click("New Tab")
        ui.menu_item("Terminal").click()
        ui.workspace_tab("web1")
        wait_until(lambda: "$" in ui.terminal_text(), what="a prompt")
        word = "".join(f"{i:03d}" for i in range(170))  # typed, wider than the terminal: it wraps
        ui.type_in_terminal(f"echo {word}; echo DONE-$((40+2))\n")
        ui.wait_terminal("DONE-42")
        [log] = (logs / "all").iterdir()
        self.assertEqual(Path(app.invoke("ssh_session_log_path", {"sessionId": ui.terminal_session()})), log)
        wait_until(lambda: "DONE-42" in log.read_text(), what="the terminal's output in the log")
        # The command line once, whole, as the terminal shows it, and the output on a line of its own.
        shown = [line for line in log.read_text().splitlines() if word[:30] in line]
        self.assertEqual(len(shown), 2, shown)
        self.assertTrue(shown[0].endswith(f"$ echo {word}; echo DONE-$((40+2))"), shown[0])
        self.assertEqual(shown[1], word)

    def test_only_terminals_are_logged_and_a_log_opens_with_the_desktop_default(self):
        logs = Path(tempfile.mkdtemp(prefix="k5logs-"))
        self.addCleanup(shutil.rmtree, logs, True)
        # The desktop's default application, as "xdg-open" finds it: here one that keeps a copy of the file.
        desktop = logs / "desktop"
        desktop.mkdir()
        opened = logs / "opened.log"
        (desktop / "xdg-open").write_text(f"#!/bin/sh\ncp \"$1\" '{opened}'\n")
        os.chmod(desktop / "xdg-open", 0o755)
        app, ui, profile = start_logged_in(self, Workbench, PATH=f"{desktop}:{os.environ['PATH']}")
        server_id = add_loopback_server(app, self.sshd, name="web1")["id"]
        app.invoke("save_session_log_settings", {"settings": {"enabled": True, "folder": str(logs / "all")}})
        ui.reload_and_log_in(profile["id"])
        ui.open_server("web1", "Terminal")
        ui.workspace_tab("web1")
        ui.type_in_terminal("echo logged-$((40+2))\n")
        ui.wait_terminal("logged-42")
        log = Path(app.invoke("ssh_session_log_path", {"sessionId": ui.terminal_session()}))

        # A file pane, a compare and a copy connect too, but write no log.
        ui.click("New Tab")
        ui.menu_item("SFTP Browser").click()
        ui.workspace_tab("Files")
        folder = user_folder(self, "k5cmp")
        app.invoke("folder_compare", {"compareId": "c1", "left": {"serverId": server_id, "path": str(folder)},
                                      "right": {"serverId": None, "path": str(logs)}})
        self.assertEqual(list((logs / "all").iterdir()), [log])

        # The menu shows where the log is, copies its path, and opens it with the desktop's default.
        ui.workspace_tab("web1").click()
        ui.session.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 50, clientY: 50}))",
                      ui.active_terminal())
        self.assertEqual(ui.text_of(ui.one("[data-log-path]")), str(log))
        ui.menu_item("Copy Log Path").click()
        wait_until(lambda: app.invoke("shell:clipboard.read_text") == str(log), what="the path copied")
        ui.session.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 50, clientY: 50}))",
                      ui.active_terminal())
        ui.menu_item("Open Current Log").click()
        wait_until(lambda: opened.exists() and "logged-42" in opened.read_text(), what="the log opened")

    def test_colours_and_labels_mark_tree_rows_tabs_and_panes_and_filter_the_tree(self):
        app, ui, _ = self.start_with_web1_in_prod(web2=True)
        # web2 gets a label and a colour of its own in its form.
        ui.session.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true}))", ui.tree_row("web2"))
        ui.menu_item("Edit Server").click()
        ui.session.js("arguments[0].scrollIntoView()", ui.one("#server-label"))
        ui.type_into("#server-label", "DEV")
        ui.click("Colour Green")
        ui.click("Update Server")
        wait_until(lambda: [(s["name"], s["color"], s["label"]) for s in app.invoke("list_servers")]
                   == [("web1", None, None), ("web2", "#16a34a", "DEV")], what="web2 marked")

        if not any(r.is_displayed() for r in ui.all("[data-server-id]") if "web1" in r.text):
            ui.tree_row("Prod").click()

        def label_of(name):
            return ui.tree_row(name).find_element(By.CSS_SELECTOR, "[data-mark-label]").get_attribute("data-mark-label")

        wait_until(lambda: (label_of("web1"), label_of("web2")) == ("PROD", "DEV"), what="labels on both rows")
        self.assertEqual(label_of("Prod"), "PROD")
        ui.type_into("input[aria-label='Search servers']", "label:prod")
        wait_until(lambda: len(ui.all("[data-server-id]")) == 1, what="only the PROD server")
        self.assertIn("web1", ui.text_of(ui.one("[data-server-id]")))
        ui.type_into("input[aria-label='Search servers']", Keys.BACKSPACE)

        ui.open_server("web1", "Terminal")
        tab = ui.one("[role=tab][data-tab-id]")
        self.assertEqual(tab.find_element(By.CSS_SELECTOR, "[data-mark-label]").get_attribute("data-mark-label"), "PROD")
        ui.split("Right")
        ui.open_in_focused_pane("web2")
        headers = lambda: sorted(b.get_attribute("data-mark-label") for b in ui.all("[data-pane-id] [data-mark-label]"))
        wait_until(lambda: headers() == ["DEV", "PROD"], what="both panes marked")

    def test_a_paste_into_a_labelled_server_asks_first_once_the_preference_is_on(self):
        app, ui, _ = self.start_with_web1_in_prod()
        if not any(r.is_displayed() for r in ui.all("[data-server-id]") if "web1" in r.text):
            ui.tree_row("Prod").click()
        ui.open_server("web1", "Terminal")
        ui.wait_terminal("$")
        asked = lambda: [r["options"] for r in self.workspace.dialog_requests() if r["kind"] == "confirm"]

        def paste(text):
            app.invoke("shell:clipboard.write_text", {"text": text})
            ui.active_terminal().click()
            ui.shortcut("v", shift=True)

        def run_pasted(text, answer):
            ui.wait_terminal(text)
            ui.type_in_terminal("\n")
            ui.wait_terminal(answer)

        # Off by default: a paste goes straight in.
        paste("echo straight-$((40+2))")
        run_pasted("echo straight-$((40+2))", "straight-42")
        self.assertEqual(asked(), [])

        ui.click("Open settings")
        ui.click("Connections")
        ui.driver.find_element(By.XPATH, "//label[contains(., 'Ask before pasting into a labelled server')]").click()
        ui.click("Save")
        wait_until(lambda: ui.session.js("return localStorage.getItem('appPreferences') ?? ''").find(
            '"confirmLabelledPaste":true') >= 0, what="the preference saved")

        # Cancel sends nothing; typed keys are never asked about.
        self.workspace.answer_dialogs(confirm=False)
        paste("echo cancelled-$((40+2))")
        wait_until(lambda: len(asked()) == 1, what="the question")
        self.assertEqual(asked()[0]["title"], "Paste into Labelled Server")
        self.assertEqual(asked()[0]["message"], "Paste into web1 (PROD)?")
        ui.type_in_terminal("echo typed-$((40+2))\n")
        ui.wait_terminal("typed-42")

        # Yes sends it, from the keyboard and from the terminal's menu alike.
        self.workspace.answer_dialogs(confirm=True)
        paste("echo confirmed-$((40+2))")
        run_pasted("echo confirmed-$((40+2))", "confirmed-42")
        app.invoke("shell:clipboard.write_text", {"text": "echo from-menu-$((40+2))"})
        app.js("arguments[0].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 200, clientY: 200}))",
               ui.active_terminal())
        ui.menu_item("Paste").click()
        run_pasted("echo from-menu-$((40+2))", "from-menu-42")
        self.assertEqual(len(asked()), 3)
        self.assertNotIn("cancelled", ui.terminal_text())

    def test_a_broadcast_paste_asks_about_a_labelled_server_in_the_group_and_so_does_a_middle_click(self):
        app, ui, _ = self.start_with_web1_in_prod(web2=True, confirmLabelledPaste=True)
        if not any(r.is_displayed() for r in ui.all("[data-server-id]") if "web1" in r.text):
            ui.tree_row("Prod").click()
        ui.open_server("web1", "Terminal")
        ui.wait_terminal("$")
        ui.split("Right")
        ui.open_in_focused_pane("web2")
        ui.session.js("arguments[0].click()", ui.workspace_button("Broadcast Input"))
        wait_until(lambda: len(ui.all("[data-broadcast-badge]")) == 2, what="both panes receiving broadcast")
        (_, web1), (_, web2) = ui.pane_terminals()
        for host in (web1, web2):
            wait_until(lambda: "$" in ui.text_of_terminal(host), what="a prompt")
        asked = lambda: [r["options"] for r in self.workspace.dialog_requests() if r["kind"] == "confirm"]
        both = lambda text: all(text in ui.text_of_terminal(host) for host in (web1, web2))

        def type_keys(text):
            ActionChains(ui.driver).send_keys(text).perform()

        # Into web2, which has no label: the group reaches web1 too, so it asks; typed keys never ask.
        web2.click()
        cases = [
            ("echo one-$((40+2))", False, "Paste into 2 terminals, among them web1 (PROD)?"),
            ("echo two-$((40+2))\necho three-$((40+2))\n", True,
             "Paste 2 lines into 2 terminals at once, among them web1 (PROD)?"),
        ]
        for text, answer, message in cases:
            with self.subTest(text=text):
                before = len(asked())
                self.workspace.answer_dialogs(confirm=answer)
                app.invoke("shell:clipboard.write_text", {"text": text})
                ui.shortcut("v", shift=True)
                wait_until(lambda: len(asked()) == before + 1, what="the question")
                self.assertEqual((asked()[-1]["title"], asked()[-1]["message"]), ("Paste into Labelled Server", message))
                type_keys(f"echo typed-{len(asked())}\n")
                wait_until(lambda: both(f"\ntyped-{len(asked())}"), what="the typed line run in both")
        for host in (web1, web2):
            text = ui.text_of_terminal(host)
            self.assertNotIn("one-", text)
            self.assertIn("\ntwo-42\n", text)
            self.assertIn("\nthree-42\n", text)

        # Linux's primary selection: a word selected with the mouse is pasted by the middle button, and asked
        # about the same way.
        type_keys("echo mid-$((40+2))\n")
        wait_until(lambda: "\nmid-42" in ui.text_of_terminal(web2), what="the word to select")
        type_keys("echo ")
        app.invoke("shell:clipboard.write_primary", {"text": "stale"})
        screen = web2.find_element(By.CSS_SELECTOR, ".xterm-screen")
        x, y = ui.session.js(CELL_OFFSET, web2, "mid-42")
        ActionChains(ui.driver).move_to_element_with_offset(screen, x, y).double_click().perform()
        wait_until(lambda: ui.session.js("return arguments[0].k5Terminal.getSelection()", web2) == "mid-42",
                   what="the word selected")
        wait_until(lambda: app.invoke("shell:clipboard.read_primary") == "mid-42", what="the word as the primary selection")
        before = len(asked())
        self.workspace.answer_dialogs(confirm=True)
        middle = ActionBuilder(ui.driver)
        middle.pointer_action.move_to(screen, 0, 0).click(button=MouseButton.MIDDLE)
        middle.perform()
        wait_until(lambda: len(asked()) == before + 1, what="the question for the middle button")
        self.assertEqual(asked()[-1]["message"], "Paste into 2 terminals, among them web1 (PROD)?")
        # Each shell's line editor shows what reached it.
        wait_until(lambda: both("$ echo mid-42"), what="the selection pasted into both")

    def test_the_screen_reader_preference_gives_terminals_an_accessible_text(self):
        app, ui, profile = self.start()
        ui.type_in_terminal("echo spoken-$((40+2))\n")
        ui.wait_terminal("spoken-42")
        self.assertEqual(ui.all(".xterm-accessibility-tree"), [])
        ui.click("Open settings")
        ui.click("Appearance")
        ui.driver.find_element(By.XPATH, "//label[contains(., 'Screen reader support in terminals')]").click()
        ui.press(Keys.ESCAPE)
        wait_until(lambda: "spoken-42" in ui.session.js(
            "return document.querySelector('.xterm-accessibility-tree')?.textContent ?? ''"),
            what="the terminal's text in its accessibility tree")
        # It stays on after a restart.
        app = self.restart_app()
        ui = Workbench(app)
        ui.wait_text("Welcome Back")
        ui.log_in(profile["id"])
        wait_until(lambda: ui.all(".xterm-accessibility-tree"), timeout=60, what="the accessibility tree again")

    def test_a_pane_shows_the_files_of_another_server_and_comes_back_after_a_restart(self):
        app, ui, profile = self.start()
        marker = user_folder(self, "on-web2")
        ui.split("Right")
        pane = ui.focused_pane()
        Select(pane.find_element(By.CSS_SELECTOR, "select[aria-label='Files on another server']")).select_by_visible_text("web2")
        wait_until(lambda: pane.get_attribute("data-pane-tab") != "", what="the pane's file manager")
        ui.workspace_tab("Files: web2")
        remote_row = f"[data-pane='remote'] [role='option'][data-name='{marker.name}']"
        wait_until(lambda: ui.all(remote_row), what="web2's home listed")
        web2 = next(s["id"] for s in app.invoke("list_servers") if s["name"] == "web2")

        def saved_files_tab():
            ws = saved_workspaces_now(app)
            tabs = ws[0]["tabs"] if ws else []
            return [t.get("serverId") for t in tabs if t["type"] == "filemanager"]

        wait_until(lambda: saved_files_tab() == [web2], what="the file manager saved on web2")
        app = self.restart_app()
        ui = Workbench(app)
        ui.wait_text("Welcome Back")
        ui.log_in(profile["id"])
        ui.workspace_tab("Files: web2")
        wait_until(lambda: ui.all(remote_row), timeout=60, what="web2's home listed again")
