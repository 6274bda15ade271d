"""A real OpenSSH sshd on 127.0.0.1 for end-to-end tests: its own config, host key and log, and the dedicated
test user the C++ tests use too. Started as a child process, stopped by its pid."""

import fcntl
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest
from pathlib import Path

from k5e2e import AppTestCase, free_port, missing_program, needs_peer, stop, wait_until

USER = "k5sshtest"
PASSWORD = "K5-test-pass-1"


def unavailable_reason():
    if os.geteuid() != 0:
        return "the sshd tests need root (they add a test user and run sshd)"
    return missing_program("/usr/sbin/sshd", "openssh-server")


def zmodem_unavailable_reason():
    """What the ZMODEM tests need beyond sshd: the server's shells run `sz`/`rz` from the same machine."""
    return (unavailable_reason() or missing_program("/usr/bin/sz", "lrzsz")
            or missing_program("/usr/bin/rz", "lrzsz"))


def _ensure_test_user():
    # Test processes running at once take turns creating the user.
    with open("/tmp/k5-sshd-test-user.lock", "a+") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            pwd.getpwnam(USER)
        except KeyError:
            subprocess.run(["/usr/sbin/useradd", "-m", "-s", "/bin/bash", USER], check=True)
        subprocess.run(["/usr/sbin/chpasswd"], input=f"{USER}:{PASSWORD}\n", text=True, check=True)


def test_user():
    """The test user's account, made first on a machine that has never had it."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        _ensure_test_user()
        return pwd.getpwnam(USER)


class Sshd:
    """With `hostname`, sshd runs in a UTS namespace of its own under that name, so that its shells answer
    `hostname` differently from the machine's (a second server on the same loopback). With `pam_service`,
    logins go through PAM, with keyboard-interactive, under that service (/etc/pam.d/<name>): sshd takes its
    service name from the name it is started by."""

    def __init__(self, extra_config=(), sftp_subsystem="internal-sftp", hostname=None, pam_service=None):
        _ensure_test_user()
        os.makedirs("/run/sshd", exist_ok=True)
        os.chmod("/run/sshd", 0o755)
        self.dir = Path(tempfile.mkdtemp(prefix="k5sshd-"))
        # sshd reads the keys authorized here as the test user, who must be able to reach them.
        os.chmod(self.dir, 0o711)
        self.authorized_keys = self.dir / "authorized_keys"
        self.authorized_keys.touch(0o644)
        host_key = self.dir / "host_ed25519"
        subprocess.run(["/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(host_key)], check=True)
        self.host_public_key = Path(f"{host_key}.pub")
        self.port = free_port()
        config = self.dir / "sshd_config"
        config.write_text("\n".join([
            f"Port {self.port}", "ListenAddress 127.0.0.1", f"HostKey {host_key}", f"PidFile {self.dir / 'sshd.pid'}",
            f"UsePAM {'yes' if pam_service else 'no'}", f"AuthorizedKeysFile {self.authorized_keys}",
            "StrictModes no", "PasswordAuthentication yes",
            f"KbdInteractiveAuthentication {'yes' if pam_service else 'no'}", "PermitRootLogin no",
            f"AllowUsers {USER}", f"Subsystem sftp {sftp_subsystem}", "PrintMotd no", "PrintLastLog no",
            "LogLevel VERBOSE", *extra_config, ""]))
        self.log = open(self.dir / "sshd.log", "wb")
        program = "/usr/sbin/sshd"
        if pam_service:
            program = str(self.dir / pam_service)
            os.symlink("/usr/sbin/sshd", program)
        command = [program, "-D", "-e", "-f", str(config)]
        if hostname:
            # exec keeps the pid, so the namespace's sshd is stopped by it like any other.
            command = ["/usr/bin/unshare", "--uts", "/bin/sh", "-c", 'hostname "$0" && exec "$@"', hostname, *command]
        self.command = command
        self.proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=self.log)
        wait_until(self._accepts, what="sshd")

    def restart(self):
        """Down and up again on the same port with the same key, as a restart: every connection's own process
        ends with it."""
        # Parents first: the connection's own sshd goes before its shell, so the client sees the connection
        # drop, never a shell killed by a signal (which a terminal takes as ended, not lost).
        for pid in process_tree(self.proc.pid)[1:]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        stop(self.proc)
        self.proc = subprocess.Popen(self.command, stdout=subprocess.DEVNULL, stderr=self.log)
        wait_until(self._accepts, what="sshd")

    def authorize(self, public_key_file):
        """Lets the test user log in with the key whose public half is in `public_key_file`."""
        with open(self.authorized_keys, "a") as f:
            f.write(Path(public_key_file).read_text())

    def known_hosts_line(self, port=None):
        key_type, blob = self.host_public_key.read_text().split()[:2]
        return f"[127.0.0.1]:{port or self.port} {key_type} {blob}\n"

    def trust_in(self, workspace, port=None):
        """Records the host key in the app's own known hosts of `workspace`, as if its user had trusted it
        before; a test of the first-connect question leaves it out."""
        workspace.app_data_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        with open(workspace.app_data_dir / "known_hosts", "a") as f:
            f.write(self.known_hosts_line(port))

    def fingerprint(self):
        """The host key's "SHA256:..." fingerprint, as ssh-keygen prints it."""
        out = subprocess.run(["/usr/bin/ssh-keygen", "-l", "-f", str(self.host_public_key)], check=True,
                             capture_output=True, text=True).stdout
        return out.split()[1]

    def _accepts(self):
        if self.proc.poll() is not None:
            raise RuntimeError("sshd exited:\n" + (self.dir / "sshd.log").read_text())
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def close(self):
        stop(self.proc)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def process_tree(root):
    """`root` and its descendants, parents before children (from /proc)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
    tree = [root]
    for pid in tree:
        tree.extend(child for child, parent in parents.items() if parent == pid)
    return tree


def make_key(path, passphrase=""):
    """A new ed25519 key pair at `path` (and `path`.pub), owner-only as OpenSSH wants it; answers `path`."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", path.name, "-f", str(path)],
                   check=True)
    return path


class SshAgent:
    """A real ssh-agent on a socket of its own, started as our child and stopped by its pid."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="k5agent-"))
        self.socket = self.dir / "agent.sock"
        self.proc = subprocess.Popen(["/usr/bin/ssh-agent", "-D", "-a", str(self.socket)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self.socket.exists, what="ssh-agent")

    def add(self, key_file):
        subprocess.run(["/usr/bin/ssh-add", "-q", str(key_file)], env={**os.environ, "SSH_AUTH_SOCK": str(self.socket)},
                       check=True, stdin=subprocess.DEVNULL)

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


def user_home(test):
    """A home directory of the test's own with an empty ~/.ssh, removed after `test`; answers its path (start
    the app with HOME set to it)."""
    home = Path(tempfile.mkdtemp(prefix="k5home-"))
    test.addCleanup(shutil.rmtree, home, True)
    (home / ".ssh").mkdir(mode=0o700)
    return home


def user_folder(test, prefix):
    """A new folder in the test user's home, theirs and removed after `test`; answers its path."""
    user = test_user()
    folder = Path(user.pw_dir) / f"{prefix}-{os.getpid()}"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    os.chown(folder, user.pw_uid, user.pw_gid)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


@needs_peer(unavailable_reason())
class SshdTestCase(AppTestCase):
    """An app test case with an sshd of its own in `self.sshd`, skipped where sshd cannot run."""

    def setUp(self):
        super().setUp()
        self.sshd = Sshd()
        self.addCleanup(self.sshd.close)
        self.sshd.trust_in(self.workspace)


def add_loopback_server(app, sshd, **overrides):
    """Saves `sshd` as a password server in the unlocked profile, its host key trusted; answers the server
    record."""
    sshd.trust_in(app.workspace)
    server = {"name": "loopback", "host": "127.0.0.1", "port": sshd.port, "username": USER,
              "authType": "password", "protocol": "ssh", "password": PASSWORD, **overrides}
    return app.invoke("create_server", {"server": server})


def connect_ssh(app, sshd):
    """A session on `sshd`, saved as a server first; answers the session id."""
    return app.invoke("ssh_connect", {"serverId": add_loopback_server(app, sshd)["id"]})


def scratch_with_remote_dir(test):
    """A scratch folder removed after `test`, holding "remote", a folder the test user may write to;
    answers both paths."""
    tmp = tempfile.TemporaryDirectory()
    test.addCleanup(tmp.cleanup)
    os.chmod(tmp.name, 0o755)
    remote = os.path.join(tmp.name, "remote")
    os.mkdir(remote)
    os.chmod(remote, 0o777)
    return tmp.name, remote
