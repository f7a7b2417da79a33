"""Where the programs find their display: with none, with one named that does not answer, with a
screen the server does not have, a platform the toolkit does not know, or a server that takes the
connection and never answers (within 10 s), they say so in one line and end with 1, instead of
the toolkit's abort (134) and its page of plugin advice, or waiting for ever; a Wayland
compositor that never answers is given up on the same way, for the X display where there is one.
On a Wayland compositor that draws no frames of its own (weston), the window's outer size,
the toolkit's own title bar and frame included, is the size its template gives."""
import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from deadlines import scaled
from desktop import DesktopTest, Screenshot, wait_until
from silent_peers import SilentSocket, SilentXServer
from windows import FRONTDUAL, FRONTLITE, LITE

PROGRAMS = {"frontlite": FRONTLITE, "frontdual": FRONTDUAL}
# 325 x 530 is frontlite's outer size at 96 dpi.
LITE_OUTER = (325, 530)


def run_on_private_bus(program, env):
    """The exit code and the program's own lines on stderr, without the bus daemon's notes
    (e.g. that it may not raise its file limit in a container)."""
    result = subprocess.run(["dbus-run-session", "--", program], env=env, capture_output=True,
                            text=True, timeout=60)
    lines = [line for line in result.stderr.splitlines() if not line.startswith("dbus-daemon[")]
    return result.returncode, lines


def without_display():
    return {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")
            and not k.startswith("QT_")}


class NoDisplay(unittest.TestCase):
    def test_no_display_or_an_unreachable_one_ends_with_one_clear_line(self):
        cases = {
            "none named": {},
            "X display without a server": {"DISPLAY": ":99"},
            "Wayland display without a compositor": {"WAYLAND_DISPLAY": "wayland-nobody"},
        }
        for name, program in PROGRAMS.items():
            for case, display in cases.items():
                with self.subTest(program=name, case=case):
                    code, lines = run_on_private_bus(program, {**without_display(), **display})
                    self.assertEqual(code, 1, lines)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(f"{name}: no graphical display found"),
                                    lines)


class UnusableDisplay(DesktopTest):
    """Displays that a live X session can name and the toolkit cannot use."""
    # A server that never answers is given up on after one wait; the toolkit alone waited for ever.
    GIVEN_UP_WITHIN = 10.0

    def test_each_ends_with_one_clear_line(self):
        silent = SilentXServer()
        self.addCleanup(silent.close)
        compositor = self.silent_compositor()
        live = self.desktop.env["DISPLAY"]
        cases = {
            "a screen the server does not have": {"DISPLAY": f"{live}.1"},
            "a platform the toolkit does not know": {"DISPLAY": live, "QT_QPA_PLATFORM": "nosuch"},
            "a server that never answers": {"DISPLAY": silent.display},
            "a compositor that never answers": {"WAYLAND_DISPLAY": str(compositor.path),
                                                "XDG_SESSION_TYPE": "wayland"},
        }
        for name, program in PROGRAMS.items():
            for case, display in cases.items():
                with self.subTest(program=name, case=case):
                    started = time.monotonic()
                    code, lines = run_on_private_bus(program, {**without_display(), **display})
                    self.assertLess(time.monotonic() - started, scaled(self.GIVEN_UP_WITHIN))
                    self.assertEqual(code, 1, lines)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(f"{name}: no graphical display found"),
                                    lines)


    def silent_compositor(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        compositor = SilentSocket(Path(directory.name) / "wayland-silent")
        self.addCleanup(compositor.close)
        return compositor

    def test_past_a_compositor_that_never_answers_the_x_display_is_used(self):
        compositor = self.silent_compositor()
        program = self.desktop.launch(FRONTLITE, extra_env={
            "WAYLAND_DISPLAY": str(compositor.path), "XDG_SESSION_TYPE": "wayland"})
        self.addCleanup(lambda: program.poll() is None and self.desktop.kill(program))
        self.desktop.wait_window(LITE)


class Weston(unittest.TestCase):
    """A headless weston, drawing with pixman so that its screenshots hold the windows, without a
    panel."""

    @classmethod
    def setUpClass(cls):
        cls.runtime = tempfile.TemporaryDirectory()
        os.chmod(cls.runtime.name, 0o700)
        config = Path(cls.runtime.name) / "weston.ini"
        config.write_text("[core]\nidle-time=0\n[shell]\npanel-position=none\n")
        cls.env = {**without_display(), "XDG_RUNTIME_DIR": cls.runtime.name,
                   "WAYLAND_DISPLAY": "wayland-e2e"}
        # --debug lets weston-screenshooter take screenshots.
        cls.weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
             f"--config={config}", "--socket=wayland-e2e", "--width=1920", "--height=1080"],
            env=cls.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: (Path(cls.runtime.name) / "wayland-e2e").exists(), 30, "weston")

    @classmethod
    def tearDownClass(cls):
        cls.weston.terminate()
        cls.weston.wait(10)
        cls.runtime.cleanup()

    def screenshot(self):
        for old in Path(self.runtime.name).glob("wayland-screenshot-*.png"):
            old.unlink()
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.runtime.name,
                       timeout=30, check=True)
        return Screenshot(next(Path(self.runtime.name).glob("wayland-screenshot-*.png")))

    @staticmethod
    def changed_area(before, after):
        """(left, top, width, height) of every pixel that differs between two screenshots."""
        width = before.width
        changed = [i // 3 for i in range(0, len(before.rgb), 3)
                   if before.rgb[i:i + 3] != after.rgb[i:i + 3]]
        if not changed:
            return None
        xs = [i % width for i in changed]
        ys = [i // width for i in changed]
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def settled_screenshot(self):
        """A screenshot of the desktop once the shell has drawn it: two in a row are the same."""
        shots = [self.screenshot()]

        def settled():
            time.sleep(0.2)
            shots.append(self.screenshot())
            return shots[-1].rgb == shots[-2].rgb

        wait_until(settled, 30, "the desktop to be drawn")
        return shots[-1]

    def test_the_outer_size_holds_the_toolkits_own_frame(self):
        desktop = self.settled_screenshot()
        program = subprocess.Popen(["dbus-run-session", "--", FRONTLITE],
                                   env={**self.env, "QT_QPA_PLATFORM": "wayland"},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            def painted():
                time.sleep(0.3)
                area = self.changed_area(desktop, self.screenshot())
                return area if area and area[2] > 100 else None

            area = wait_until(painted, 30, "the window on weston")
            self.assertEqual(area[2:], LITE_OUTER, area)
        finally:
            os.killpg(program.pid, 9)
            program.wait()


if __name__ == "__main__":
    unittest.main()
