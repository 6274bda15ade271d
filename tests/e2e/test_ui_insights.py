"""The insights dashboard on the real app against a real sshd on this machine: the host's facts, live metrics
points, the polling pause while the page is hidden, and the sockets table. (The core answers metrics of a lost
session with zeros, so the reconnect rules are covered by the page's unit tests.)"""

import os
import socket
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from k5e2e import create_logged_in_profile, wait_until
from k5ui import STRONG
from sshd import USER as SSH_USER, SshdTestCase, add_loopback_server
from tcp_peers import LoopbackTraffic
from test_insights import up_for
from test_ui_connect import Connect


class Insights(SshdTestCase):
    def open_dashboard(self):
        app = self.start_app()
        profile = create_logged_in_profile(app, STRONG)
        add_loopback_server(app, self.sshd)
        ui = Connect(app).reload_and_log_in(profile["id"])
        ui.tree_row("loopback").click()
        ui.wait_text("Choose what you'd like to open")
        ui.click("Insights")
        ui.one("[aria-label='Server Insights']", timeout=30)
        return app, ui

    def samples(self, ui):
        return int(ui.one("[data-samples]").get_attribute("data-samples"))

    def card(self, ui, title):
        return ui.text_of(ui.one(f'section[aria-label="{title}"]'))

    def test_facts_metrics_pause_and_sockets_of_the_debian_host(self):
        earlier = up_for()
        app, ui = self.open_dashboard()
        with open("/etc/os-release") as f:
            pretty = next(line.split("=", 1)[1].strip().strip('"') for line in f if line.startswith("PRETTY_NAME="))
        system = self.card(ui, "System")
        self.assertIn(pretty, system)
        self.assertIn(socket.gethostname(), system)
        self.assertIn(SSH_USER, system)
        self.assertIn("127.0.0.1/8", self.card(ui, "Network Interfaces"))
        # When the host came up, and how long ago: a date and time, then a duration in words.
        uptime = self.card(ui, "Uptime")
        self.assertRegex(uptime, r"Boot Time\s+\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\s+Uptime\s+")
        self.assertIn(uptime.rsplit("Uptime", 1)[1].strip(), {earlier, up_for()})

        # A metrics point arrives and is drawn.
        wait_until(lambda: self.samples(ui) >= 1, timeout=20, what="a metrics point")
        self.assertRegex(ui.text_of(ui.one("section[aria-label='CPU Usage'] [data-current]")), r"^\d+\.\d%$")
        self.assertRegex(self.card(ui, "Memory Usage"), r"\d+(\.\d+)? (KB|MB|GB) / \d+(\.\d+)? (MB|GB)")
        Select(ui.one("#insights-interval")).select_by_visible_text("1s")
        wait_until(lambda: self.samples(ui) >= 3, timeout=20, what="three points at 1 s")
        wait_until(lambda: ui.all("section[aria-label='CPU Usage'] .recharts-line-curve"), what="the CPU line")

        # Bytes moving over the host's interfaces show as rates both ways.
        traffic = LoopbackTraffic()
        self.addCleanup(traffic.close)
        rate = lambda way: int(ui.one(f"[data-rate-{way}]").get_attribute(f"data-rate-{way}"))
        wait_until(lambda: rate("in") > 0 and rate("out") > 0, timeout=20, what="traffic as rates")
        self.assertRegex(ui.text_of(ui.one("[data-rate-in]")), r"^↓ \d+(\.\d+)? (B|KB|MB|GB)/s$")
        traffic.close()

        # Hidden: nothing is fetched; visible again: one fetch at once.
        app.js("window.__hiddenNow = true; Object.defineProperty(document, 'hidden', {configurable: true, get: () => window.__hiddenNow});"
               "document.dispatchEvent(new Event('visibilitychange'));")
        before = self.samples(ui)
        time.sleep(3.5)
        self.assertLessEqual(self.samples(ui) - before, 1, "at most the fetch already under way")
        paused = self.samples(ui)
        app.js("window.__hiddenNow = false; document.dispatchEvent(new Event('visibilitychange'));")
        wait_until(lambda: self.samples(ui) > paused, timeout=5, what="a fetch on becoming visible")

        # The sockets: sshd listens on its loopback port, coloured as listening.
        ui.driver.find_element(By.XPATH, "//button[@role='tab'][normalize-space(.)='Network']").click()
        path = f"//table[@aria-label='Network connections']//tr[td[normalize-space(.)='127.0.0.1:{self.sshd.port}']]"
        listen_row = wait_until(lambda: next(iter(app.driver.find_elements(By.XPATH, path)), None), timeout=20, what="sshd's socket")
        state = listen_row.find_elements(By.TAG_NAME, "td")[3]
        self.assertEqual(state.text, "LISTEN")
        self.assertEqual(app.js("return getComputedStyle(arguments[0]).color", state), "rgb(59, 130, 246)")
        ui.type_into("input[placeholder='Search connections...']", f"127.0.0.1:{self.sshd.port}")
        rows = "table[aria-label='Network connections'] tbody tr"
        wait_until(lambda: ui.text_of(ui.one("[data-connection-count]")) == f"{len(ui.all(rows))} connections"
                   and all(f"127.0.0.1:{self.sshd.port}" in ui.text_of(r) for r in ui.all(rows)), what="the filtered rows")

        ui.driver.find_element(By.XPATH, "//button[@role='tab'][normalize-space(.)='Services']").click()
        ui.one("table[aria-label='Services']")
        if not os.path.isdir("/run/systemd/system"):
            wait_until(lambda: ui.text_of(ui.one("[data-services-empty]")) == "Service manager unavailable: systemd is not running on this host",
                       what="the missing service manager")


if __name__ == "__main__":
    unittest.main()
