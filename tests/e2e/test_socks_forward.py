"""A dynamic forward: curl, set to the app's SOCKS proxy, reaches web servers through the SSH session, by
name (resolved on the server's side), by IPv4 and by IPv6, one at a time and 500 at once; requests the proxy
cannot serve get the protocol's refusal and leave it working."""

import functools
import http.server
import socket
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path

from k5e2e import create_logged_in_profile, free_port
from sshd import SshdTestCase, add_loopback_server

PASSWORD = "Passw0rdX"
PAGE = b"served through the tunnel\n" * 100


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class WebServer(http.server.ThreadingHTTPServer):
    """`python3 -m http.server`'s own server, with room for a burst of connections."""

    request_queue_size = 1024
    daemon_threads = True


class WebServer6(WebServer):
    address_family = socket.AF_INET6


def serve(test, server_class, address, folder):
    server = server_class((address, 0), functools.partial(QuietHandler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return server.server_address[1]


def curl(*args):
    return subprocess.run(["/usr/bin/curl", "-sS", "--max-time", "60", *args], capture_output=True, timeout=120)


def socks_exchange(port, *messages):
    """Sends each message in turn to the proxy and answers all it sent back until it closed."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as c:
        for m in messages:
            c.sendall(m)
        got = b""
        while chunk := c.recv(4096):
            got += chunk
        return got


class SocksForward(SshdTestCase):
    def setUp(self):
        super().setUp()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        Path(folder.name, "page.txt").write_bytes(PAGE)
        self.web = serve(self, WebServer, "127.0.0.1", folder.name)
        self.web6 = serve(self, WebServer6, "::1", folder.name)
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        server = add_loopback_server(app, self.sshd)
        session = app.invoke("ssh_connect", {"serverId": server["id"]})
        self.proxy = free_port()
        forward = app.invoke("port_forward_create", {"sessionId": session, "serverId": server["id"], "input": {
            "name": "proxy", "type": "dynamic", "localPort": self.proxy, "remoteHost": "", "remotePort": 0,
            "autoStart": False, "autoReconnect": False}})
        self.ids = {"serverId": server["id"], "forwardId": forward["id"]}
        self.assertIsNone(app.invoke("port_forward_start", {"sessionId": session, **self.ids}))
        self.app = app

    def status(self):
        [f] = self.app.invoke("port_forward_list", {"serverId": self.ids["serverId"]})
        return f["status"], f["errorMessage"]

    def test_curl_reaches_the_pages_by_every_kind_of_address(self):
        proxy = f"127.0.0.1:{self.proxy}"
        cases = [
            ("socks5, name resolved by the server", ["--socks5-hostname", proxy], f"localhost:{self.web}"),
            ("socks5, ipv4", ["--socks5", proxy], f"127.0.0.1:{self.web}"),
            ("socks5, ipv6", ["--socks5", proxy], f"[::1]:{self.web6}"),
            ("socks4a, name resolved by the server", ["--socks4a", proxy], f"localhost:{self.web}"),
            ("socks4, ipv4", ["--socks4", proxy], f"127.0.0.1:{self.web}"),
        ]
        for name, options, address in cases:
            with self.subTest(name):
                run = curl(*options, f"http://{address}/page.txt")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout, PAGE)

    def test_five_hundred_connections_at_once(self):
        run = curl("--parallel", "--parallel-immediate", "--parallel-max", "500", "--socks5-hostname",
                   f"127.0.0.1:{self.proxy}", "-o", "/dev/null", "-w", "%{http_code} %{size_download}\n",
                   f"http://localhost:{self.web}/page.txt?[1-500]")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode().splitlines(), [f"200 {len(PAGE)}"] * 500)
        self.assertEqual(self.status(), ("active", None))

    def test_requests_it_cannot_serve_get_the_protocols_refusal(self):
        greeting = b"\x05\x01\x00"
        closed_port = free_port()
        cases = [
            ("not socks at all", [b"GET / HTTP/1.0\r\n\r\n"], b""),
            ("socks5 with authentication only", [b"\x05\x01\x02"], b"\x05\xff"),
            ("socks5 bind", [greeting, b"\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50"],
             b"\x05\x00" + b"\x05\x07\x00\x01" + bytes(6)),
            ("socks5 unknown address type", [greeting, b"\x05\x01\x00\x07\x00\x00"],
             b"\x05\x00" + b"\x05\x08\x00\x01" + bytes(6)),
            ("socks5 to a closed port", [greeting, b"\x05\x01\x00\x01\x7f\x00\x00\x01" + closed_port.to_bytes(2, "big")],
             b"\x05\x00" + b"\x05\x04\x00\x01" + bytes(6)),
            ("socks4 bind", [b"\x04\x02\x00\x50\x7f\x00\x00\x01\x00"], b"\x00\x5b" + bytes(6)),
            ("socks4 user id without end", [b"\x04\x01\x00\x50\x7f\x00\x00\x01" + b"u" * 600], b"\x00\x5b" + bytes(6)),
        ]
        for name, messages, answer in cases:
            with self.subTest(name):
                self.assertEqual(socks_exchange(self.proxy, *messages), answer)
        self.assertEqual(self.status(), ("active", None))
        run = curl("--socks5-hostname", f"127.0.0.1:{self.proxy}", f"http://localhost:{self.web}/page.txt")
        self.assertEqual(run.stdout, PAGE)


if __name__ == "__main__":
    unittest.main()
