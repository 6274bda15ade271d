"""Remote insights through the bridge: the six commands against this machine over a real sshd session."""

import datetime
import os
import socket
import subprocess
import unittest

from k5e2e import create_logged_in_profile
from sshd import USER as SSH_USER, SshdTestCase, connect_ssh
from tcp_peers import LoopbackTraffic, interface_counters

PASSWORD = "Passw0rdX"


def up_for():
    """How long this machine has been up, in the words the dashboard uses."""
    with open("/proc/uptime") as f:
        minutes = int(float(f.read().split()[0]) // 60)
    parts = [(minutes // 1440, "day"), (minutes // 60 % 24, "hour"), (minutes % 60, "minute")]
    words = [f"{n} {unit}{'' if n == 1 else 's'}" for n, unit in parts if n]
    return ", ".join(words) or "less than a minute"


class RemoteInsights(SshdTestCase):
    def test_six_commands_answer_for_the_session_host(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        session = connect_ssh(app, self.sshd)
        on = {"sessionId": session}

        with open("/etc/os-release") as f:
            is_debian = "debian" in f.read().lower()
        os_type = app.invoke("insights_check_os_support", on)
        if is_debian:
            self.assertEqual(os_type, {"type": "Debian"})
        self.assertIn(os_type["type"], ["Ubuntu", "Debian", "Fedora", "CentOS", "RedHat", "Arch", "Other"])

        earlier = up_for()
        info = app.invoke("insights_get_system_info", on)
        self.assertIn(info["uptime"], {earlier, up_for()})
        # The moment it came up, as the host prints it (worked out from the uptime, so it may move by a second).
        booted = datetime.datetime.fromisoformat(subprocess.run(["uptime", "-s"], capture_output=True, text=True).stdout.strip())
        self.assertLessEqual(abs((datetime.datetime.fromisoformat(info["boot_time"]) - booted).total_seconds()), 1)
        # WebDriver hands objects back with their keys reordered, so the order is read in the page.
        keys = app.js_async("window.__K5_BRIDGE__.invoke('insights_get_system_info', arguments[0])"
                            ".then((info) => done(Object.keys(info)));", on)
        self.assertEqual(keys, ["os_version", "cpu_model", "cpu_count", "total_memory", "total_swap",
                                      "kernel_name", "kernel_release", "kernel_version", "architecture", "hostname",
                                      "uptime", "boot_time", "logged_in_user", "user_group", "network_interfaces"])
        self.assertEqual(info["hostname"], socket.gethostname())
        self.assertEqual(info["logged_in_user"], SSH_USER)
        self.assertGreater(info["cpu_count"], 0)
        self.assertIn({"name": "lo", "ip_address": "127.0.0.1", "cidr": "127.0.0.1/8"}, info["network_interfaces"])

        # Rates from two readings of the counters: bytes flow all the while, and the host's readings, at least
        # 0.99 s apart by its clock, lie between two of ours.
        traffic = LoopbackTraffic()
        self.addCleanup(traffic.close)
        before = interface_counters()
        metrics = app.invoke("insights_get_current_metrics", on)
        after = interface_counters()
        traffic.close()
        self.assertGreater(metrics["memory_total"], 0)
        self.assertTrue(0 < metrics["memory_percent"] <= 100)
        for rate, moved in ((metrics["network_in_rate"], after[0] - before[0]), (metrics["network_out_rate"], after[1] - before[1])):
            self.assertGreater(rate, 0)
            self.assertLessEqual(rate * 0.99, moved)

        if os.path.isdir("/run/systemd/system"):
            self.assertIsInstance(app.invoke("insights_list_services", on), list)
        else:
            self.assertEqual(app.refused("insights_list_services", on),
                             "Not found: Service manager unavailable: systemd is not running on this host")
        connections = app.invoke("insights_list_network_connections", on)
        self.assertIn(f"127.0.0.1:{self.sshd.port}", [c["local_address"] for c in connections if c["state"] == "LISTEN"])

        # The test user cannot use sudo: the refusal reaches the page as an error.
        refused = app.refused("insights_execute_service_action",
                              {**on, "action": "restart", "serviceName": "cron.service"})
        self.assertTrue(refused.startswith("SSH error: Service action failed (exit status "), refused)
        self.assertEqual(app.refused("insights_execute_service_action",
                                     {**on, "action": "restart", "serviceName": "--force"}),
                         "Invalid input: Invalid service name")

        app.invoke("ssh_disconnect", on)
        self.assertEqual(app.refused("insights_list_services", on), f"Not found: SSH session not found: {session}")
        self.assertEqual(app.invoke("insights_list_network_connections", on), [])
        self.assertEqual(app.invoke("insights_check_os_support", on), {"type": "Unsupported"})


if __name__ == "__main__":
    unittest.main()
