"""The Debian package: built by CPack from this build, unpacked into a scratch root, its files where a
desktop looks for them, its metadata valid, and the installed binary showing the first screen."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

from k5e2e import APP, AppSession, Workspace, quiet_selenium, require_program, wait_until

BUILD = APP.parent
SOURCE = Path(__file__).resolve().parents[2]
APP_ID = "dev.k5.workspace"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
# The page extension the app loads into its web process, found from the app's own place.
EXTENSION = "usr/lib/k5-workspace/web-extensions/k5-page-extension.so"


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=600, **kwargs)


def readme_lintian_tags():
    """The lintian tags the README owns up to: `- `tag`: why` lines of its package section."""
    text = (SOURCE / "README.md").read_text()
    section = text.split("### Install the package", 1)[1].split("\n#", 1)[0]
    return set(re.findall(r"^- `([a-z0-9-]+)`", section, re.MULTILINE))


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in ["cpack", "dpkg-deb", "dpkg-shlibdeps", "appstreamcli", "desktop-file-validate", "lintian"]:
            require_program(program)
        cls.scratch = Path(tempfile.mkdtemp(prefix="k5pkg-"))
        # A folder of its own, so a run beside `make package` (or another run) never shares CPack's files.
        made = run("cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(cls.scratch / "out"))
        if made.returncode != 0:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise AssertionError(f"cpack failed:\n{made.stdout}\n{made.stderr}")
        version = run(str(APP), "--version").stdout.split()[1]
        arch = run("dpkg", "--print-architecture").stdout.strip()
        cls.deb = cls.scratch / "out" / f"k5-workspace_{version}_{arch}.deb"
        cls.root = cls.scratch / "root"
        unpacked = run("dpkg-deb", "-x", str(cls.deb), str(cls.root))
        if unpacked.returncode != 0:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise AssertionError(f"{cls.deb.name} did not unpack: {unpacked.stderr}")
        cls.binary = cls.root / "usr/bin/k5-workspace"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", str(self.deb), name).stdout.strip()

    def test_control_fields_and_depends_from_the_linked_libraries(self):
        self.assertEqual(self.field("Package"), "k5-workspace")
        depends = self.field("Depends")
        # dpkg-shlibdeps wrote these from the binary's NEEDED entries, with versions.
        for library in ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libssh-4", "libsqlite3-0", "libsodium23", "libc6"]:
            self.assertRegex(depends, rf"(^|, ){re.escape(library)} \(>= [^)]+\)", depends)
        self.assertNotIn("-dev", depends)
        self.assertIn("xdg-utils", self.field("Recommends"))
        self.assertIn("lrzsz", self.field("Recommends"))

    def test_files_in_their_places_with_their_modes(self):
        expected = {
            "usr/bin/k5-workspace": 0o755,
            EXTENSION: 0o644,
            f"usr/share/applications/{APP_ID}.desktop": 0o644,
            f"usr/share/metainfo/{APP_ID}.metainfo.xml": 0o644,
            "usr/share/man/man1/k5-workspace.1.gz": 0o644,
            "usr/share/doc/k5-workspace/copyright": 0o644,
            "usr/share/doc/k5-workspace/changelog.gz": 0o644,
            f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
        }
        expected.update({f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png": 0o644 for n in ICON_SIZES})
        files = {str(p.relative_to(self.root)): stat.S_IMODE(p.stat().st_mode)
                 for p in self.root.rglob("*") if not p.is_dir()}
        self.assertEqual(files, expected, "exactly these files, with these modes")
        for d in (p for p in self.root.rglob("*") if p.is_dir()):
            self.assertEqual(stat.S_IMODE(d.stat().st_mode), 0o755, d)
        listing = run("dpkg-deb", "-c", str(self.deb)).stdout.splitlines()
        self.assertTrue(all(line.split()[1] == "root/root" for line in listing), "owned by root")
        for n in ICON_SIZES:
            kind = run("file", "-b", str(self.root / f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png")).stdout
            self.assertIn(f"PNG image data, {n} x {n}", kind)
        for program in [self.binary, self.root / EXTENSION]:
            self.assertNotIn("not stripped", run("file", "-b", str(program)).stdout)
            # The front end and the migrations are inside; no path into the source or the build tree is left.
            binary = program.read_bytes()
            for tree in {SOURCE, BUILD}:
                self.assertNotIn(str(tree).encode(), binary)

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = self.root / f"usr/share/applications/{APP_ID}.desktop"
        checked = run("desktop-file-validate", str(desktop))
        self.assertEqual((checked.returncode, checked.stdout), (0, ""), checked.stdout + checked.stderr)
        entry = desktop.read_text()
        for line in ["Exec=k5-workspace %u", "MimeType=x-scheme-handler/ssh;", f"Icon={APP_ID}"]:
            self.assertIn(line + "\n", entry)
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic",
                      str(self.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        man = run("man", "-l", "-P", "cat", str(self.root / "usr/share/man/man1/k5-workspace.1.gz"),
                  env={**os.environ, "MANWIDTH": "100"})
        self.assertIn("K5_DMABUF_RENDERER", man.stdout)

    def test_command_line_answers_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        help_run = run(str(self.binary), "--help", env=env)
        self.assertEqual(help_run.returncode, 0, help_run.stderr)
        self.assertTrue(help_run.stdout.startswith("Usage: k5-workspace "))
        version_run = run(str(self.binary), "--version", env=env)
        self.assertEqual(version_run.returncode, 0)
        self.assertRegex(version_run.stdout, r"^k5-workspace \d+\.\d+\.\d+\n$")
        self.assertIn(version_run.stdout.split()[1], self.field("Version"))
        refused = run(str(self.binary), "--frobnicate", env=env)
        self.assertEqual(refused.returncode, 2)
        self.assertEqual(refused.stdout, "")
        self.assertIn("unknown option '--frobnicate'", refused.stderr)

    def test_installed_binary_shows_the_first_screen(self):
        quiet_selenium()
        workspace = Workspace()
        self.addCleanup(workspace.close)
        app = AppSession(workspace, app=self.binary).wait_ready()
        self.addCleanup(app.quit)
        wait_until(lambda: "Welcome to K5-WorkSpace" in app.js("return document.getElementById('root').textContent"),
                   what="the first-run tour")
        # It found its installed page extension.
        wait_until(lambda: "through the page extension" in app.driver_log_path.read_text(errors="replace"),
                   what="events as bytes")

    def test_lintian_finds_only_what_the_readme_names(self):
        checked = run("lintian", "--no-cfg", "--display-info", "--tag-display-limit", "0", str(self.deb))
        tags = set(re.findall(r"^[EWIPXO]: k5-workspace[^:]*: ([a-z0-9-]+)", checked.stdout, re.MULTILINE))
        unexplained = tags - readme_lintian_tags()
        self.assertEqual(unexplained, set(), checked.stdout)


if __name__ == "__main__":
    unittest.main()
