"""A private Wayland compositor for end-to-end tests: Debian's weston, with a runtime folder of its own, so the app
runs on Wayland with no X server in its reach. Headless, or drawn into a private Xvfb when a test needs a seat."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from k5e2e import Display, require_program, stop, wait_until


class Weston:
    """Weston with the desktop shell (window states, as a desktop has them). On its headless output it offers
    no seat: no pointer or keyboard, so input reaches the app only through WebKitWebDriver. With `seat`, weston
    draws its output into a private Xvfb of the same size and takes that server's pointer and keyboard as its
    seat: input faked on that X display (`self.x_display`) reaches the app as a user's would, at the same
    coordinates."""

    def __init__(self, width=1600, height=1000, scale=1, seat=False):
        require_program("weston")
        self.runtime = Path(tempfile.mkdtemp(prefix="k5wl-"))
        self.runtime.chmod(0o700)
        self.socket = "wayland-k5"
        self.log_path = self.runtime / "weston.log"
        self.x_display = Display(f"{width}x{height}x24") if seat else None
        env = {**os.environ, "XDG_RUNTIME_DIR": str(self.runtime)}
        backend = "headless-backend.so"
        if seat:
            env["DISPLAY"], backend = self.x_display.name, "x11-backend.so"
        self.proc = subprocess.Popen(
            ["weston", f"--backend={backend}", f"--socket={self.socket}", f"--width={width}",
             f"--height={height}", f"--scale={scale}", "--idle-time=0", f"--log={self.log_path}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: (self.runtime / self.socket).exists() or self.proc.poll() is not None,
                       what="weston's socket")
            if self.proc.poll() is not None:
                raise RuntimeError(f"weston ended at start:\n{self.log()}")
        except Exception:
            self.close()
            raise

    def app_env(self):
        """What the app's environment needs to draw here, and only here (DISPLAY empty: no X fallback)."""
        return {"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": str(self.runtime), "GDK_BACKEND": "wayland",
                "DISPLAY": ""}

    def log(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def client_env(self):
        """For another Wayland client of this compositor (wl-copy, wl-paste)."""
        return {**os.environ, "WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": str(self.runtime)}

    def close(self):
        stop(self.proc)
        if self.x_display:
            self.x_display.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
