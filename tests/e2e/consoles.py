"""Console peers for the end-to-end tests: a real telnet server (inetutils' telnetd behind
tests/support/telnetd_launcher.py) and a serial pair from socat with a small responder on its far end."""

import os
import subprocess
import sys
import tempfile
import termios
import threading
import tty

from k5e2e import missing_program, stop, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "support", "telnetd_launcher.py")
TELNET_USER = "k5telnet"
TELNET_PASSWORD = "K5-telnet-pass-1"


def telnetd_missing():
    return missing_program("/usr/sbin/telnetd", "inetutils-telnetd")


def socat_missing():
    return missing_program("/usr/bin/socat", "socat")


class Telnetd:
    """A telnet server on 127.0.0.1:`port` (a free one unless given) that asks for TELNET_USER and TELNET_PASSWORD,
    then runs a shell whose prompt is "switch> ". `close()` ends its sessions with it."""

    def __init__(self, port=0):
        self.proc = subprocess.Popen(["/usr/bin/python3", LAUNCHER, "--user", TELNET_USER, "--password",
                                      TELNET_PASSWORD, "--port", str(port)], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("port "):
            self.close()
            raise RuntimeError(f"the telnet server did not start: {line!r}")
        self.port = int(line.split()[1])

    def close(self):
        stop(self.proc)
        self.proc.stdout.close()


class SerialPair:
    """Two pseudo-terminals joined by socat: the app opens `near`; a responder on `far` answers each line it gets
    with "got:<line>" and keeps what came in `received`. `unplug()` ends socat, as pulling an adapter does."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.near = os.path.join(self.dir.name, "near")
        self.far = os.path.join(self.dir.name, "far")
        self.proc = subprocess.Popen(["/usr/bin/socat", f"pty,raw,echo=0,link={self.near}",
                                      f"pty,raw,echo=0,link={self.far}"])
        wait_until(lambda: os.path.exists(self.near) and os.path.exists(self.far), what="the serial pair")
        self.received = b""
        self.fd = os.open(self.far, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd, termios.TCSANOW)
        self.thread = threading.Thread(target=self._answer, daemon=True)
        self.thread.start()

    def _answer(self):
        pending = b""
        while True:
            try:
                data = os.read(self.fd, 1024)
            except OSError:
                return
            if not data:
                return
            self.received += data
            pending += data
            while b"\r" in pending:
                line, _, pending = pending.partition(b"\r")
                pending = pending.lstrip(b"\n")
                os.write(self.fd, b"got:" + line + b"\r\n")

    def unplug(self):
        stop(self.proc)

    def close(self):
        self.unplug()
        try:
            os.close(self.fd)
        except OSError:
            pass
        self.thread.join(5)
        self.dir.cleanup()


if __name__ == "__main__":
    sys.exit("a helper module of the end-to-end tests")
