"""The Debian package as a user meets it: made by CPack from the build directory, checked by
lintian as a distribution would check it, installed with apt-get, each program asked for its help
and version on a terminal, its manual page read, its icons looked up, each started from its menu
entry the way a desktop starts it, and removed again. Installing needs root; as any other user the
tests are skipped."""
import configparser
import gzip
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from desktop import Desktop, wait_until
from xdirect import StartupMessages

PACKAGE = "subscription-frontends"
BUILD_DIR = Path(os.environ.get("BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
ARTIFACTS = Path(os.environ.get("ARTIFACTS", tempfile.gettempdir()))
CPACK = os.environ.get("CPACK", "cpack")
# What the desktop needs to start and to find a window by its title.
TOOLS = ["apt-get", "dpkg-deb", CPACK, "Xvfb", "openbox", "xprop", "xdotool", "lintian", "man"]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

# What each program shows first: frontlite its window, frontdual its greeting before any window.
FIRST_WINDOW = {"frontlite": "简易订阅转换前端", "frontdual": "信息："}


def icon_file(program, size):
    return Path(f"/usr/share/icons/hicolor/{size}x{size}/apps/{program}.png")


def installed_files(program):
    return [Path("/usr/bin") / program,
            Path("/usr/share/applications") / f"{program}.desktop",
            *(icon_file(program, size) for size in ICON_SIZES),
            Path("/usr/share/icons/hicolor/scalable/apps") / f"{program}.svg",
            Path("/usr/share/metainfo") / f"arpa.home.frontend.{program}.metainfo.xml",
            Path("/usr/share/man/man1") / f"{program}.1.gz"]


DOC = Path("/usr/share/doc") / PACKAGE


def png_size(path):
    """(width, height) from a PNG file's header chunk, which follows the 8-byte signature."""
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", path
    return struct.unpack(">II", header[16:24])


def without_display():
    """The environment of a terminal with no graphical session, e.g. a login over ssh."""
    return {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.startswith("QT_")}


def make_package():
    """The package made from the build directory as it stands, written under ARTIFACTS."""
    output = ARTIFACTS / "package"
    shutil.rmtree(output, ignore_errors=True)
    subprocess.run([CPACK, "-G", "DEB", "--config", str(BUILD_DIR / "CPackConfig.cmake"),
                    "-B", str(output)], check=True, capture_output=True)
    (deb,) = output.glob("*.deb")
    return deb


def apt_get(*arguments):
    # Another apt-get or dpkg may hold the lock for a while; wait for it rather than fail.
    subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=120", "-y", "-q", *arguments],
                   check=True, capture_output=True,
                   env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})


def start_desktop():
    # Right after dpkg's triggers, on a machine busy with other tests, openbox has been seen to
    # take longer to come up than Desktop waits for; a second desktop then starts in time.
    for attempt in range(2):
        desktop = Desktop()
        try:
            return desktop.start()
        except TimeoutError:
            desktop.stop()
            if attempt:
                raise


def launcher(program):
    """The [Desktop Entry] group of the program's installed launcher."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(f"/usr/share/applications/{program}.desktop", encoding="utf-8")
    return entry["Desktop Entry"]


def launcher_command(program):
    """The Exec line of the program's installed launcher as an argument list, without the field
    codes (%f, %U, ...) that a desktop would replace with the files it was asked to open."""
    command = shlex.split(launcher(program)["Exec"])
    return [argument for argument in command if not argument.startswith("%")]


@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                     "installing the package needs root")
@unittest.skipIf(not all(shutil.which(tool) for tool in TOOLS),
                 f"one of {', '.join(TOOLS)} is missing")
class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = make_package()
        # --reinstall: an older build of the same version may be installed already.
        apt_get("install", "--reinstall", str(cls.deb))
        cls.addClassCleanup(cls.remove_package)
        cls.desktop = start_desktop()
        cls.addClassCleanup(cls.desktop.stop)

    @staticmethod
    def remove_package():
        apt_get("remove", PACKAGE)
        left = [str(f) for p in FIRST_WINDOW for f in installed_files(p) if f.exists()]
        if left:
            raise AssertionError(f"left behind by apt-get remove: {left}")

    def test_depends_on_qt_widgets_the_x11_plugin_libpng_and_a_chinese_font(self):
        depends = subprocess.run(["dpkg-deb", "-f", str(self.deb), "Depends"], check=True,
                                 capture_output=True, text=True).stdout
        names = {d.strip().split()[0] for d in depends.split(",")}
        for needed in ["libqt6widgets6", "qt6-qpa-plugins", "libpng16-16", "fonts-wqy-microhei"]:
            self.assertIn(needed, names)

    def test_recommends_the_wayland_platform_plugin(self):
        recommends = subprocess.run(["dpkg-deb", "-f", str(self.deb), "Recommends"], check=True,
                                    capture_output=True, text=True).stdout
        self.assertIn("qt6-wayland", {r.strip().split()[0] for r in recommends.split(",")})

    def test_lintian_finds_no_error_and_no_warning_left_unexplained(self):
        report = subprocess.run(["lintian", "--display-info", str(self.deb)],
                                capture_output=True, text=True)
        tags = [line for line in report.stdout.splitlines() if re.match(r"[EWX]: ", line)]
        self.assertEqual(tags, [], report.stdout)
        # An override that matches nothing any more hides the next real finding of its tag.
        self.assertNotIn("unused-override", report.stdout)
        self.assertNotIn("mismatched-override", report.stdout)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)

    def test_every_lintian_override_gives_its_reason_in_a_comment_above_it(self):
        overrides = Path("/usr/share/lintian/overrides") / PACKAGE
        previous = ""
        for line in overrides.read_text().splitlines():
            if line.strip() and not line.startswith("#"):
                self.assertTrue(previous.startswith("#"), f"no reason given for: {line}")
            previous = line

    def test_names_its_licences_and_its_maintainer_and_carries_its_changelog(self):
        copyright = (DOC / "copyright").read_text()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nLicense: Expat\n", copyright)
        version = subprocess.run(["dpkg-deb", "-f", str(self.deb), "Version"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        with gzip.open(DOC / "changelog.gz", "rt", encoding="utf-8") as changelog:
            self.assertEqual(changelog.readline(),
                             f"{PACKAGE} ({version}) unstable; urgency=medium\n")
        maintainer = subprocess.run(["dpkg-deb", "-f", str(self.deb), "Maintainer"], check=True,
                                    capture_output=True, text=True).stdout.strip()
        self.assertRegex(maintainer, r"^[^<>@]+ <[^<>@\s]+@[^<>@\s]+>$")
        self.assertNotIn("root", maintainer)

    def test_answers_help_and_version_on_a_terminal_without_a_display(self):
        version = subprocess.run(["dpkg-deb", "-f", str(self.deb), "Version"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        cases = [  # program, argument, what its standard output begins with
            ("frontlite", "--help", "Usage: frontlite [--help | --version]\n"),
            ("frontdual", "--help", "Usage: frontdual [--help | --version]\n"),
            ("frontlite", "--version", f"frontlite {version}\n"),
            ("frontdual", "--version", f"frontdual {version}\n"),
        ]
        for program, argument, begins in cases:
            with self.subTest(program=program, argument=argument):
                answer = subprocess.run([f"/usr/bin/{program}", argument], env=without_display(),
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(answer.returncode, 0, answer.stderr)
                self.assertTrue(answer.stdout.startswith(begins), answer.stdout)
                self.assertEqual(answer.stderr, "")
                if argument == "--version":
                    self.assertEqual(answer.stdout, begins)

    def test_without_a_display_and_an_option_ends_with_1_and_says_why(self):
        for program in FIRST_WINDOW:
            with self.subTest(program):
                answer = subprocess.run([f"/usr/bin/{program}"], env=without_display(),
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(answer.returncode, 1)
                self.assertIn("no graphical display", answer.stderr)

    def test_manual_pages_are_found_by_name_and_render_without_warnings(self):
        for program in FIRST_WINDOW:
            with self.subTest(program):
                found = subprocess.run(["man", "-w", program], capture_output=True, text=True)
                path = found.stdout.strip()
                self.assertEqual(path, f"/usr/share/man/man1/{program}.1.gz")
                environment = {**os.environ, "LC_ALL": "C.UTF-8", "MANROFFSEQ": "",
                               "MANWIDTH": "80"}
                page = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", path],
                                      env=environment, capture_output=True, text=True)
                self.assertEqual(page.returncode, 0)
                self.assertEqual(page.stderr, "")
                # Unhyphenated and with single spaces, so that a phrase can be found across lines.
                plain = subprocess.run(["man", "--nh", "--nj", "-l", path],
                                       env=environment, capture_output=True, text=True).stdout
                text = " ".join(re.sub(r".\x08", "", plain).split())  # without overstrikes
                for words in ["--help", "--version", "EXIT STATUS", "255",
                              "opens no network connection", "writes no file"]:
                    self.assertIn(words, text)

    def test_icon_resolves_at_every_size_in_the_hicolor_theme(self):
        for program in FIRST_WINDOW:
            for size in ICON_SIZES:
                with self.subTest(program=program, size=size):
                    self.assertEqual(png_size(icon_file(program, size)), (size, size))

    def test_puts_programs_launchers_icons_and_descriptions_in_place(self):
        for program in FIRST_WINDOW:
            for path in installed_files(program):
                self.assertTrue(path.is_file(), path)

    def test_each_launcher_starts_its_program_up_to_its_first_window(self):
        # A launcher with StartupNotify=true makes the desktop show a busy cursor and pass the
        # program an id in DESKTOP_STARTUP_ID; the cursor stays busy until the program sends
        # "remove" with that id, which a launcher must only promise if the program really does.
        messages = StartupMessages(self.desktop.env["DISPLAY"])
        self.addCleanup(messages.close)
        for program, title in FIRST_WINDOW.items():
            with self.subTest(program):
                command = launcher_command(program)
                self.assertEqual(shutil.which(command[0], path=self.desktop.env.get("PATH")),
                                 f"/usr/bin/{program}")
                startup_id = f"package_e2e-{program}-{os.getpid()}_TIME0"
                notify = launcher(program).getboolean("StartupNotify", fallback=False)
                environment = {**self.desktop.env,
                               **({"DESKTOP_STARTUP_ID": startup_id} if notify else {})}
                process = subprocess.Popen(command, env=environment,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    self.desktop.wait_window(title, timeout=30)
                    self.assertIsNone(process.poll())
                    if notify:
                        wait_until(lambda: f"remove: ID={startup_id}" in messages.messages(),
                                   timeout=10, what=f"{program} to end its startup notification")
                finally:
                    process.kill()
                    process.wait()


if __name__ == "__main__":
    unittest.main()
