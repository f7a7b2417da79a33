"""The monitor a Windows program's window opens on or is moved to, under Wine: its frame, its
density and its free part.

The programs under a frame as large as Windows 10 gives a fixed window of a program file
of subsystem version 6.0: a 37-pixel frame with 8-pixel sides, set in a Wine prefix of the suite's
own through the metrics Wine takes from the registry (HKCU\\Control Panel\\Desktop\\WindowMetrics,
in twentieths of a point: -15 per pixel). Every box, button, caption and drawn line of text of
each of the four windows lies inside its client area; a window keeps its outer size where the
frame leaves room for its content, grows by what the frame takes more where not, and opens
centred. At 200 % on a 1080-line screen the online window is fitted to a smaller density than
its monitor's while its frame is drawn at the monitor's: its content must still fit.

A window opens at its own monitor's density, which need not be the system's (LogPixels) once the
user has changed the scaling without signing out, and Wine cannot tell it: a test program of
frontlite answers GetDpiForMonitor itself. A window moved onto a monitor of another density
(WM_DPICHANGED, sent by a test program, as Wine sends it for no monitor) fits that monitor's free
part by the rule it opens by, even where Windows suggests the old size scaled, taller than the
screen."""
import os
import subprocess
import unittest

from desktop import WINE_PREFIX, WINE_PREFIX_SCRIPT, Desktop, WineDesktop, wait_until
from sessions import FrontdualWalk
from windows import CONTROLS, FRAMES, FRONTDUAL, FRONTLITE, LITE, LOCAL, MODE, ONLINE

PREFIX = WINE_PREFIX + "-frames"
METRICS = {"CaptionHeight": 30, "BorderWidth": 8, "PaddedBorderWidth": 4}
# What each window shows, at 96 dots per inch from its client area's corner: across to the right
# edge of its boxes and buttons, down to the lowest edge of anything drawn (frontlite's terms, the
# local window's Base64 box, the online window's last rule).
CONTENT = {LITE: (312, 496), MODE: (248, 168), LOCAL: (312, 312), ONLINE: (336, 624)}
SCREEN = (1920, 1080)
MONITOR_DENSITY_FRONTLITE = os.environ.get(
    "MONITOR_DENSITY_FRONTLITE", "build-windows/tests/monitor_density_frontlite.exe")
DPI_CHANGED_FRONTLITE = os.environ.get(
    "DPI_CHANGED_FRONTLITE", "build-windows/tests/dpi_changed_frontlite.exe")


class LargeFrameDesktop(WineDesktop):
    def __init__(self):
        super().__init__(*SCREEN, prefix=PREFIX)

    def start(self, attempts=3):
        """The prefix as scripts/lib/wine-prefix makes it (LogPixels unset again), with the
        larger frame, and Wine's services started on the desktop before any program is (a
        window_places started beside the first program once never saw that program's
        windows)."""
        subprocess.run([str(WINE_PREFIX_SCRIPT), self.prefix], check=True)
        self.set_user_settings("Control Panel\\Desktop\\WindowMetrics",
                               {name: str(-15 * pixels) for name, pixels in METRICS.items()})
        Desktop.start(self, attempts)
        self.end_wineserver()
        self.start_services()
        return self


class LargeFrames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = LargeFrameDesktop().start()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()

    def tearDown(self):
        if self.program.poll() is None:
            self.desktop.kill(self.program)

    def places(self, title):
        return wait_until(lambda: self.desktop.places(title).get("client") and
                          self.desktop.places(title), 60, title)

    def boxes(self, title):
        """(left, top) in the client area of each edit box of the window titled `title`."""
        return sorted(self.desktop.edit_lengths(title))

    def check_content_inside(self, title, places, dpi):
        client = places["client"]
        content = CONTENT[title]
        self.assertGreaterEqual(client[2], edge(content[0], dpi), places)
        self.assertGreaterEqual(client[3], edge(content[1], dpi), places)

    def check(self, title):
        places = self.places(title)
        left, top, width, height = places["outer"]
        client = places["client"]
        frame = (width - client[2], height - client[3])
        self.assertGreaterEqual(frame[1], 37, "the frame is not as tall as Windows 10's")
        content = CONTENT[title]
        self.assertGreaterEqual(client[2], content[0], places)
        self.assertGreaterEqual(client[3], content[1], places)
        specified = FRAMES[title][2:]
        self.assertEqual((width, height), tuple(max(size, inside + edges) for size, inside, edges
                                                in zip(specified, content, frame)), places)
        self.assertLessEqual(abs(left - (SCREEN[0] - width) // 2), 1, places)
        self.assertLessEqual(abs(top - (SCREEN[1] - height) // 2), 1, places)
        return places

    def test_frontlite(self):
        self.program = self.desktop.launch(FRONTLITE)
        self.desktop.wait_focused(LITE)
        self.check(LITE)

    def open_mode(self):
        self.program = self.desktop.launch(FRONTDUAL)
        self.walk = FrontdualWalk(self.desktop)
        return self.walk.greet()

    def open_from_mode(self, mode, button, title, dpi=96):
        place = tuple(edge(length, dpi) for length in CONTROLS[MODE][button])
        return self.walk.choose(mode, button, title, place=place)

    def test_frontdual(self):
        mode = self.open_mode()
        self.check(MODE)
        for button, title in (("按钮1", LOCAL), ("按钮2", ONLINE)):
            with self.subTest(title=title):
                self.open_from_mode(mode, button, title)
                self.check(title)
                self.walk.close_window()

    def test_online_window_fitted_below_its_monitors_density(self):
        with self.desktop.density(192):
            try:
                mode = self.open_mode()
                self.open_from_mode(mode, "按钮2", ONLINE, 192)
                places = self.places(ONLINE)
                lowest_box = max(top for _, top in self.boxes(ONLINE))
            finally:
                self.desktop.kill(self.program)
        self.assertLessEqual(places["outer"][3], SCREEN[1], places)
        # The density it was fitted to, from where its lowest box lies (592 at 96 dpi).
        fitted = max(dpi for dpi in range(96, 193) if edge(592, dpi) == lowest_box)
        self.assertLess(fitted, 192, places)
        self.check_content_inside(ONLINE, places, fitted)

    def test_a_window_opens_at_its_monitors_own_density(self):
        self.program = self.desktop.launch(MONITOR_DENSITY_FRONTLITE)
        self.desktop.wait_focused(LITE)
        places = self.places(LITE)
        # frontlite's boxes at 150 %: the first at (12, 36), the lowest at (12, 420).
        self.assertEqual(self.boxes(LITE)[::3], [(12, 36), (12, 420)])
        self.check_content_inside(LITE, places, 144)
        left, top, width, height = places["outer"]
        self.assertGreaterEqual((width, height), (edge(325, 144), edge(530, 144)), places)
        self.assertLessEqual(abs(left - (SCREEN[0] - width) // 2), 1, places)
        self.assertLessEqual(abs(top - (SCREEN[1] - height) // 2), 1, places)

    def test_a_window_moved_to_a_denser_monitor_fits_its_free_part(self):
        # Dragged onto a monitor at 250 %, Windows suggests the old size scaled: 813 x 1325 at
        # (1500, 600), far below the screen's lower edge.
        self.program = self.desktop.launch([DPI_CHANGED_FRONTLITE, "240", "1500", "600", "813",
                                            "1325"])
        self.desktop.wait_focused(LITE)
        places = wait_until(lambda: self.places(LITE)["outer"][3] > 600 and self.places(LITE),
                            60, "the window at its new density")
        left, top, width, height = places["outer"]
        self.assertGreaterEqual(left, 0, places)
        self.assertGreaterEqual(top, 0, places)
        self.assertLessEqual(left + width, SCREEN[0], places)
        self.assertLessEqual(top + height, SCREEN[1], places)
        lowest_box = max(top for _, top in self.boxes(LITE))
        fitted = max(dpi for dpi in range(96, 241) if edge(280, dpi) == lowest_box)
        self.check_content_inside(LITE, places, fitted)


def edge(pixels, dpi):
    """Where an edge `pixels` from the origin lies at `dpi`, rounded as winlayer::Scale rounds."""
    return (pixels * dpi + 47) // 96


if __name__ == "__main__":
    unittest.main()
