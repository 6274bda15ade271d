"""A new user's walk through the window: what is hidden behind the lock, where a server added from a folder goes,
the keyboard path through the server tree, and what a workspace says about its connection."""

import unittest

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from selenium.webdriver.common.action_chains import ActionChains

from Xlib import X
from Xlib.protocol import event

from k5e2e import find_x_window, free_port, process_alive, wait_until
from k5ui import STRONG, start_logged_in
from sshd import SshdTestCase, add_loopback_server
from test_ui_connect import Connect


class Walk(SshdTestCase):
    def test_the_lock_hides_the_work_and_a_folder_files_the_server_added_from_its_menu(self):
        app, ui, _ = start_logged_in(self, Connect)
        ui.add_folder("Lab")
        ui.tree_row("Lab")

        # "New Server" from the folder's menu files the server in that folder.
        ui.tree_row("Lab").find_element(By.CSS_SELECTOR, "button[aria-label='More actions for Lab']").click()
        ui.menu_item("New Server").click()
        self.assertEqual(Select(ui.one("#server-folder")).first_selected_option.text, "Lab")
        ui.type_into("#server-name", "db-primary")
        ui.type_into("#server-host", "127.0.0.1")
        ui.type_into("#server-username", "ops")
        ui.type_into("#server-password", "pw")
        ui.click("Create Server")
        ui.wait_gone("Add New Server")
        [folder] = app.invoke("list_folders")
        [server] = app.invoke("list_servers")
        self.assertEqual(server["folderId"], folder["id"])

        # Some work on screen: a shell's output and a server row.
        ui.click("Open local terminal")
        ui.type_in_terminal("echo private-$((20+1))\n")
        ui.wait_terminal("private-21")
        terminal = ui.active_terminal()
        ui.show_servers()
        ui.tree_row("Lab").click()
        row = ui.tree_row("db-primary")

        # Locked, none of it is drawn; unlocked, all of it is back.
        app.js("document.activeElement.blur()")  # the terminal keeps Ctrl+L for itself
        ui.shortcut("l")
        ui.one("[data-testid=lock-screen]")
        for element in (row, terminal):
            self.assertFalse(element.is_displayed())
        ui.type_into("#lock-password", STRONG)
        ui.press(Keys.ENTER)
        ui.wait_unlocked()
        wait_until(lambda: row.is_displayed() and terminal.is_displayed(), what="the work shown again")

    def test_the_keyboard_opens_servers_and_a_workspace_tells_its_connection_truthfully(self):
        app, ui, profile = start_logged_in(self, Connect)
        add_loopback_server(app, self.sshd)
        add_loopback_server(app, self.sshd, name="nowhere", host="no-such-host.invalid")
        add_loopback_server(app, self.sshd, name="refuser", port=free_port())
        ui.reload_and_log_in(profile["id"])
        focused = lambda: app.js("return document.activeElement.closest('[role=treeitem]')?.innerText.trim() ?? ''")

        # Search, then Enter: the server found opens, connected, and its first tab uses that connection.
        ui.type_into("input[aria-label='Search servers']", "loopb")
        ui.press(Keys.ENTER)
        ui.wait_text("Choose what you'd like to open")
        ui.click("Terminal")
        ui.type_in_terminal("echo keyboard-$((2*3))\n")
        ui.wait_terminal("keyboard-6")

        # From the search box the arrows walk the tree; Enter on a refusing server says so in the workspace.
        ui.show_servers()  # the sidebar shows the open workspaces once there are some
        search = ui.one("input[aria-label='Search servers']")
        search.send_keys(Keys.CONTROL, "a", Keys.NULL, Keys.DELETE, Keys.ARROW_DOWN)
        wait_until(lambda: focused() == "loopback", what="the first row focused")
        for _ in range(3):
            if focused() == "refuser":
                break
            ui.press(Keys.ARROW_DOWN)
        self.assertEqual(focused(), "refuser")
        ui.press(Keys.ENTER)
        ui.wait_text("Could not connect to refuser")
        self.assertFalse(ui.shows("Connected to refuser"))
        self.assertTrue(ui.error_text())
        ui.click("Retry")
        ui.wait_text("Could not connect to refuser")

        ui.show_servers()
        # Shift+F10 on a row opens its menu with the focus on Connect; an unknown host fails in place too.
        app.js("arguments[0].focus()", ui.tree_row("nowhere"))
        ActionChains(ui.driver).key_down(Keys.SHIFT).send_keys(Keys.F10).key_up(Keys.SHIFT).perform()
        wait_until(lambda: app.js("return document.activeElement.getAttribute('role')") == "menuitem", what="the menu focused")
        self.assertEqual(app.js("return document.activeElement.innerText.trim()"), "Connect")
        ui.press(Keys.ENTER)
        ui.wait_text("Could not connect to nowhere")
        self.assertFalse(ui.shows("Connected to nowhere"))

    def test_closing_the_window_with_a_live_session_asks_first(self):
        app, ui, _ = start_logged_in(self, Connect)
        ui.click("Open local terminal")
        ui.type_in_terminal("echo alive-$((1+1))\n")
        ui.wait_terminal("alive-2")
        pid = app.app_pid()
        d, window = find_x_window(self.workspace.display.name, "K5-WorkSpace \u2014 Unified Developer Workspace")

        def window_manager_close():
            protocols, delete = d.intern_atom("WM_PROTOCOLS"), d.intern_atom("WM_DELETE_WINDOW")
            window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                                  data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=X.NoEventMask)
            d.flush()

        # The question names what would end; the focus is on keeping the window, and Escape keeps it.
        window_manager_close()
        ui.wait_text("1 open session will be closed. Close anyway?")
        # The dialog moves the focus once it is drawn, a frame after its text appears.
        wait_until(lambda: app.js("return document.activeElement.innerText.trim()") == "Cancel", what="the focus on Cancel")
        ui.press(Keys.ESCAPE)
        ui.wait_gone("Close anyway?")
        self.assertTrue(process_alive(pid))
        ui.type_in_terminal("echo still-$((2+2))\n")
        ui.wait_terminal("still-4")

        # The page's own close button asks the same; confirmed, the app ends.
        ui.click("Close")
        ui.wait_text("1 open session will be closed. Close anyway?")
        try:
            ui.click("Close Anyway")
        except WebDriverException:
            pass  # the app may end before the driver has answered the click
        wait_until(lambda: not process_alive(pid), what="the app to end")
        d.close()


if __name__ == "__main__":
    unittest.main()
