"""A local-to-remote port forward started through the bridge: a client on this machine reaches a TCP server
through the app's SSH session to a real sshd, and stopping the forward closes its port."""

import socket
import unittest

from k5e2e import create_logged_in_profile, free_port
from sshd import SshdTestCase, add_loopback_server
from tcp_peers import EchoServer, exchange

PASSWORD = "Passw0rdX"


class PortForward(SshdTestCase):
    def setUp(self):
        super().setUp()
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
