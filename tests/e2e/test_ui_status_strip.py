"""The status strip under SSH terminals on the real app against real sshd servers: the host's figures under an
open terminal, read over the terminal's own connection (no second login), stopped while the terminal is off
screen, and, on a server whose commands fail, a marker with the reason instead."""

import re
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from k5e2e import create_logged_in_profile, wait_until
from k5ui import STRONG
from sshd import Sshd, SshdTestCase, add_loopback_server
from test_ui_connect import Connect

# A server that gives terminals but runs no command line of its own.
RESTRICTED = ('ForceCommand if [ -n "$SSH_ORIGINAL_COMMAND" ]; then echo "Only terminals here"; exit 1; fi; '
              "exec /bin/bash -l")


def compact_bytes(n):
    """The strip's short size ("7.6 GB")."""
    units = ["B", "KB", "MB", "GB", "TB", "PB"]
    unit = 0
    while n >= 1024 and unit < len(units) - 1:
        n /= 1024
        unit += 1
    return f"{n:.{0 if unit == 0 or n >= 10 else 1}f} {units[unit]}"


def log_lines(sshd):
    return (sshd.dir / "sshd.log").read_text(errors="replace").splitlines()


def logins(sshd):
    return sum("Accepted password for" in line for line in log_lines(sshd))


def commands(sshd):
    """The command lines `sshd` started (VERBOSE logs each session: a terminal's is "on pts/N")."""
    return sum("Starting session: " in line and " on pts/" not in line and "subsystem" not in line
               for line in log_lines(sshd))


class StatusStrip(SshdTestCase):
    def test_figures_on_the_terminals_own_session_and_a_reason_where_commands_fail(self):
        restricted = Sshd(extra_config=[RESTRICTED])
        self.addCleanup(restricted.close)
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        add_loopback_server(app, self.sshd)
        add_loopback_server(app, restricted, name="restricted")
        quiet = add_loopback_server(app, self.sshd, name="quiet")
        ui = Connect(app).reload_and_log_in(profile["id"])

        # On by default from the settings; one server chooses to go without.
        ui.click("Open settings")
        ui.click("Connections")
        ui.driver.find_element(By.XPATH, "//label[contains(., 'Show a status strip under SSH terminals')]").click()
        Select(ui.one("#pref-strip-server")).select_by_value(quiet["id"])
        Select(ui.one("#pref-strip-choice")).select_by_visible_text("Hidden")
        ui.click("Save")
        ui.wait_gone("the status strip under SSH terminals")

        # The figures under an open terminal, read over its own connection.
        ui.open_server("loopback", "Terminal")
        strip = ui.one("[data-status-strip]", timeout=30)
        self.assertEqual(strip.get_attribute("data-status-strip"), ui.terminal_session())
        field = lambda key: ui.text_of(ui.one(f"[data-status-field={key}]"))
        wait_until(lambda: field("cpu") != "CPU …", timeout=20, what="the processor's share")
        self.assertRegex(field("cpu"), r"^CPU \d{1,3}%$")
        self.assertRegex(field("memory"), r"^Mem \d{1,3}%$")
        self.assertRegex(field("disk"), r"^Disk / \d{1,3}%$")
        self.assertRegex(field("network"), r"^Net ↓ \d+(\.\d)? [KMGTP]?B/s ↑ \d+(\.\d)? [KMGTP]?B/s$")
        self.assertRegex(field("load"), r"^Load \d+\.\d\d \d+\.\d\d \d+\.\d\d$")
        with open("/proc/meminfo") as f:
            total = next(int(line.split()[1]) * 1024 for line in f if line.startswith("MemTotal:"))
        self.assertRegex(ui.one("[data-status-field=memory]").get_attribute("title"),
                         rf"^Memory: \d+(\.\d)? [KMGTP]?B of {re.escape(compact_bytes(total))} used$")

        # Refreshes keep coming as commands on the one login the terminal made.
        self.assertEqual(logins(self.sshd), 1)
        asked = commands(self.sshd)
        self.assertGreaterEqual(asked, 2)
        wait_until(lambda: commands(self.sshd) >= asked + 2, timeout=20, what="two more refreshes")
        self.assertEqual(logins(self.sshd), 1, "the strip logged in again")

        # A server whose commands fail: no strip, a marker that says why; its terminal works as ever.
        ui.show_servers()
        ui.open_server("restricted", "Terminal")
        marker = ui.one("[data-status-strip-hidden]", timeout=30)
        self.assertEqual(marker.get_attribute("title"),
                         "Status strip hidden: Status unavailable: the host did not run the status command: "
                         "Only terminals here. Click to try again.")
        self.assertEqual(ui.all("[data-status-strip]"), [])
        ui.type_in_terminal("echo strip-$((40+2))\n")
        ui.wait_terminal("strip-42")
        self.assertEqual(commands(restricted), 1, "a failed host is asked once")
        self.assertEqual(logins(restricted), 1)

        # A server that chose to go without: nothing asked. The first terminal is off screen: it asks no more.
        ui.show_servers()
        ui.open_server("quiet", "Terminal")
        ui.type_in_terminal("echo quiet-$((40+2))\n")
        ui.wait_terminal("quiet-42")
        asked = commands(self.sshd)
        time.sleep(9)  # two refreshes' time
        self.assertEqual(ui.all("[data-status-strip]") + ui.all("[data-status-strip-hidden]"), [])
        self.assertEqual(commands(self.sshd), asked)
        self.assertEqual(commands(restricted), 1)


if __name__ == "__main__":
    unittest.main()
