"""A local-to-remote port forward started through the bridge: a client on this machine reaches a TCP server
through the app's SSH session to a real sshd, and stopping the forward closes its port."""

import socket
import unittest

from k5e2e import create_logged_in_profile, free_port, wait_until
from sshd import SshdTestCase, add_loopback_server
from tcp_peers import EchoServer, exchange

PASSWORD = "Passw0rdX"


class PortForward(SshdTestCase):
    def setUp(self):
        super().setUp()
        self.echo = EchoServer()
        self.addCleanup(self.echo.close)

    def connected_forward(self, name, auto_start=False):
        """A new unlocked profile connected to the sshd, with a stopped forward to the echo server: answers
        (app, profile, server, session, port, forward)."""
        app = self.start_app()
        profile = create_logged_in_profile(app, PASSWORD)
        server = add_loopback_server(app, self.sshd)
        session = app.invoke("ssh_connect", {"serverId": server["id"]})
        port = free_port()
        forward = app.invoke("port_forward_create", {"sessionId": session, "serverId": server["id"], "input": {
            "name": name, "type": "local-to-remote", "localPort": port, "remoteHost": "127.0.0.1",
            "remotePort": self.echo.port, "autoStart": auto_start, "autoReconnect": False}})
        return app, profile, server, session, port, forward

    def test_a_forward_carries_traffic_through_the_session(self):
        app, _, server, session, port, forward = self.connected_forward("echo")
        self.assertEqual(forward["status"], "stopped")
        ids = {"serverId": server["id"], "forwardId": forward["id"]}
        self.assertIsNone(app.invoke("port_forward_start", {"sessionId": session, **ids}))
        self.assertEqual(app.refused("port_forward_start", {"sessionId": session, **ids}),
                         "Port forward is already active")
        [listed] = app.invoke("port_forward_list", {"serverId": server["id"]})
        self.assertEqual((listed["status"], listed["errorMessage"]), ("active", None))

        payload = bytes(range(256)) * 4096  # 1 MiB
        self.assertEqual(exchange(port, payload), payload)
        # Both ways are counted: the megabyte went out and came back.
        wait_until(lambda: app.invoke("port_forward_list", {"serverId": server["id"]})[0]["bytesTransferred"]
                   == 2 * len(payload), what="both directions counted")

        self.assertIsNone(app.invoke("port_forward_stop", ids))
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
        self.assertEqual(app.invoke("port_forward_list", {"serverId": server["id"]})[0]["status"], "stopped")
        self.assertIsNone(app.invoke("port_forward_delete", ids))
        self.assertEqual(app.invoke("port_forward_list", {"serverId": server["id"]}), [])


    def test_saved_forwards_survive_logout_and_restart_and_stay_locked_behind_the_password(self):
        app, profile, server, session, port, forward = self.connected_forward("db", auto_start=True)
        ids = {"serverId": server["id"], "forwardId": forward["id"]}
        self.assertIsNone(app.invoke("port_forward_start", {"sessionId": session, **ids}))

        app.invoke("logout")
        # Logging out ends the forward with the profile's sessions.
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()

        app = self.restart_app()
        app.invoke("load_profile", {"id": profile["id"]})
        for command, args in [("port_forward_list", {"serverId": server["id"]}),
                              ("port_forward_start", {"sessionId": session, **ids}),
                              ("port_forward_stop", ids), ("port_forward_delete", ids)]:
            with self.subTest(command=command):
                self.assertEqual(app.refused(command, args), "Authentication error: Profile is locked")
        self.assertIs(app.invoke("authenticate", {"password": PASSWORD}), True)
        [saved] = app.invoke("port_forward_list", {"serverId": server["id"]})
        self.assertEqual({k: saved[k] for k in ("id", "name", "localPort", "remotePort", "autoStart", "status")},
                         {"id": forward["id"], "name": "db", "localPort": port, "remotePort": self.echo.port,
                          "autoStart": True, "status": "stopped"})

        session = app.invoke("ssh_connect", {"serverId": server["id"]})
        self.assertIsNone(app.invoke("port_forward_start", {"sessionId": session, **ids}))
        self.assertEqual(exchange(port, b"again"), b"again")


if __name__ == "__main__":
    unittest.main()
