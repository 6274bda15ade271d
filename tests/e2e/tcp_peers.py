"""Plain TCP peers on 127.0.0.1 for the tests: a server that echoes, one that never answers, and a client
exchange. Each server runs on daemon threads and is closed by the test."""

import socket
import threading


class LoopbackServer:
    """Listens on a free port of 127.0.0.1 and hands each connection to `serve`."""

    def __init__(self, backlog=128):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(backlog)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.serve(conn)

    def serve(self, conn):
        raise NotImplementedError

    def close(self):
        self.sock.close()


class EchoServer(LoopbackServer):
    """Sends back whatever comes, and ends its sending when the client does."""

    def serve(self, conn):
        threading.Thread(target=self._echo, args=(conn,), daemon=True).start()

    @staticmethod
    def _echo(conn):
        with conn:
            while data := conn.recv(65536):
                conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)


class SilentServer(LoopbackServer):
    """Accepts TCP connections and never says a word."""

    def __init__(self):
        self.held = []
        super().__init__()

    def serve(self, conn):
        self.held.append(conn)

    def close(self):
        super().close()
        for c in self.held:
            c.close()


def exchange(port, data):
    """Sends `data` to 127.0.0.1:`port`, ends the sending, and answers all that comes back."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as c:
        threading.Thread(target=lambda: (c.sendall(data), c.shutdown(socket.SHUT_WR)), daemon=True).start()
        got = b""
        while chunk := c.recv(65536):
            got += chunk
        return got


class LoopbackTraffic:
    """Keeps bytes flowing over 127.0.0.1 until closed: a client sends as fast as a sink reads them away."""

    def __init__(self):
        self.stopped = threading.Event()
        self.sink = socket.socket()
        self.sink.bind(("127.0.0.1", 0))
        self.sink.listen(1)
        self.client = socket.create_connection(self.sink.getsockname(), timeout=30)
        self.peer, _ = self.sink.accept()
        self.threads = [threading.Thread(target=self._send, daemon=True), threading.Thread(target=self._drain, daemon=True)]
        for t in self.threads:
            t.start()

    def _send(self):
        block = b"k" * 65536
        while not self.stopped.is_set():
            self.client.sendall(block)
        self.client.shutdown(socket.SHUT_WR)

    def _drain(self):
        while self.peer.recv(1 << 20):
            pass

    def close(self):
        self.stopped.set()
        for t in self.threads:
            t.join()
        for s in (self.client, self.peer, self.sink):
            s.close()


def interface_counters():
    """The received and sent byte counters of every interface of this machine, summed, as /proc/net/dev has them."""
    received = sent = 0
    with open("/proc/net/dev") as f:
        for line in f:
            if ":" in line:
                fields = line.split(":", 1)[1].split()
                received += int(fields[0])
                sent += int(fields[8])
    return received, sent


class CuttingRelay(LoopbackServer):
    """Relays each connection to `target_port` on 127.0.0.1 until `cut()` drops every one of them at once, as a
    network that goes away does; later connections are relayed again."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.lock = threading.Lock()
        self.open = []
        # While set, a new connection is closed at once, as by a network still down.
        self.refusing = False
        super().__init__()

    def serve(self, conn):
        if self.refusing:
            conn.close()
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", self.target_port))
        except OSError:
            conn.close()
            return
        with self.lock:
            self.open += [conn, upstream]
        for a, b in ((conn, upstream), (upstream, conn)):
            threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(a, b):
        try:
            while data := a.recv(65536):
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self):
        with self.lock:
            dropped, self.open = self.open, []
        for s in dropped:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def close(self):
        self.cut()
        super().close()
