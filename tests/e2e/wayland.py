"""A private Wayland compositor for end-to-end tests: Debian's weston on its headless backend, with a runtime
folder of its own, so the app runs on Wayland with no X server in reach."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from k5e2e import require_program, stop, wait_until


class Weston:
    """Weston with the desktop shell (window states, as a desktop has them) on a headless output. It offers
    no seat: no pointer or keyboard of its own, so input reaches the app only through WebKitWebDriver."""

    def __init__(self, width=1600, height=1000, scale=1):
        require_program("weston")
        self.runtime = Path(tempfile.mkdtemp(prefix="k5wl-"))
        self.runtime.chmod(0o700)
        self.socket = "wayland-k5"
        self.log_path = self.runtime / "weston.log"
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", f"--width={width}",
             f"--height={height}", f"--scale={scale}", "--idle-time=0", f"--log={self.log_path}"],
            env={**os.environ, "XDG_RUNTIME_DIR": str(self.runtime)},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.runtime, ignore_errors=True)
