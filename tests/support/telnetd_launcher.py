#!/usr/bin/python3
"""A real telnet server on 127.0.0.1 for the tests: inetutils' telnetd, started for each connection on the
accepted socket (as inetd would), with a login of our own that asks for a user name and a password (echo off
while the password is typed) and then starts a shell whose prompt is "switch> ". Prints "port <n>" once it
listens (on --port when given, so a test can start it again where it was); stops on SIGTERM, taking its
sessions with it, as a switch that restarts drops its connections."""
import argparse
import os
import signal
import socket
import sys
import tempfile

LOGIN = """#!/bin/sh
printf 'K5 test switch\\n\\nlogin: '
read -r user
stty -echo
printf 'Password: '
read -r pass
stty echo
printf '\\n'
if [ "$user" != "{user}" ] || [ "$pass" != "{password}" ]; then
  printf 'Login incorrect\\n'
  exit 1
fi
printf 'Welcome, %s\\n' "$user"
cd /tmp
PS1='switch> ' exec /bin/sh -i
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--telnetd", default="/usr/sbin/telnetd")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="k5-telnetd-")
    login = os.path.join(work, "login.sh")
    with open(login, "w") as f:
        f.write(LOGIN.format(user=args.user, password=args.password))
    os.chmod(login, 0o755)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(16)
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # children are reaped by the system
    sessions = []  # each session leads a process group of its own

    def stop(*_):
        for pid in sessions:
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os._exit(0)
    signal.signal(signal.SIGTERM, stop)
    print(f"port {server.getsockname()[1]}", flush=True)
    while True:
        conn, _ = server.accept()
        pid = os.fork()
        if pid == 0:
            server.close()
            os.setsid()
            for fd in (0, 1, 2):
                os.dup2(conn.fileno(), fd)
            conn.close()
            os.execv(args.telnetd, [args.telnetd, "-h", "-E", login])
        sessions.append(pid)
        conn.close()


if __name__ == "__main__":
    sys.exit(main())
