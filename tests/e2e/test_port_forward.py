"""A local-to-remote port forward started through the bridge: a client on this machine reaches a TCP server
through the app's SSH session to a real sshd, and stopping the forward closes its port."""

import socket
import threading
import unittest

from k5e2e import AppTestCase, create_logged_in_profile, free_port
from sshd import Sshd, add_loopback_server, unavailable_reason

PASSWORD = "Passw0rdX"


class EchoServer:
    """Sends back whatever comes, and ends its sending when the client does."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen()
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._echo, args=(conn,), daemon=True).start()

    @staticmethod
    def _echo(conn):
        with conn:
            while data := conn.recv(65536):
                conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)

    def close(self):
        self.sock.close()


def exchange(port, data):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as c:
        threading.Thread(target=lambda: (c.sendall(data), c.shutdown(socket.SHUT_WR)), daemon=True).start()
        got = b""
        while chunk := c.recv(65536):
            got += chunk
        return got


@unittest.skipIf(unavailable_reason(), unavailable_reason())
class PortForward(AppTestCase):
    def setUp(self):
        super().setUp()
        self.sshd = Sshd()
        self.addCleanup(self.sshd.close)
        self.echo = EchoServer()
        self.addCleanup(self.echo.close)

    def test_a_forward_carries_traffic_through_the_session(self):
        app = self.start_app()
        create_logged_in_profile(app, PASSWORD)
        server = add_loopback_server(app, self.sshd)
        session = app.invoke("ssh_connect", {"serverId": server["id"]})

        port = free_port()
        forward = app.invoke("port_forward_create", {"sessionId": session, "serverId": server["id"], "input": {
            "name": "echo", "type": "local-to-remote", "localPort": port, "remoteHost": "127.0.0.1",
            "remotePort": self.echo.port, "autoStart": False, "autoReconnect": False}})
        self.assertEqual(forward["status"], "stopped")
        ids = {"serverId": server["id"], "forwardId": forward["id"]}
        self.assertIsNone(app.invoke("port_forward_start", {"sessionId": session, **ids}))
        self.assertEqual(app.refused("port_forward_start", {"sessionId": session, **ids}),
                         "Port forward is already active")
        [listed] = app.invoke("port_forward_list", {"serverId": server["id"]})
        self.assertEqual((listed["status"], listed["errorMessage"]), ("active", None))

        payload = bytes(range(256)) * 4096  # 1 MiB
        self.assertEqual(exchange(port, payload), payload)

        self.assertIsNone(app.invoke("port_forward_stop", ids))
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
        self.assertEqual(app.invoke("port_forward_list", {"serverId": server["id"]})[0]["status"], "stopped")
        self.assertIsNone(app.invoke("port_forward_delete", ids))
        self.assertEqual(app.invoke("port_forward_list", {"serverId": server["id"]}), [])


if __name__ == "__main__":
    unittest.main()
