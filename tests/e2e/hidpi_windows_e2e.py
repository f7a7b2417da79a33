"""Both programs' Windows builds under Wine at the densities Windows users have: LogPixels 96 to 192
(100 % to 200 %), a window that would be taller than its screen, and a window moved to a monitor
of another density (WM_DPICHANGED). The same rules as on Linux (hidpi_e2e.py), measured as the
Windows suite measures: the X window is the outer rectangle, the client area is asked of Win32.

The suite runs in a Wine prefix of its own and every test sets the density it needs, so a run
killed with LogPixels changed leaves it to no other suite and to no later test."""
import os
import subprocess
import unittest

from desktop import WINE_PREFIX, WINE_PREFIX_SCRIPT, WineDesktop, centre, wait_until
from hidpi_e2e import FRONTLITE_SIZES, centred, scaled_place, scaled_row
from windows import BOX, CONTROLS, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, MODE, ONLINE, ONLINE_ROWS

DPI_CHANGED_FRONTLITE = os.environ.get(
    "DPI_CHANGED_FRONTLITE", "build-windows/tests/dpi_changed_frontlite.exe")
DENSITY = ["HKCU\\Control Panel\\Desktop", "/v", "LogPixels"]
# Wine's frame differs from Windows' by a pixel or two; the sizes are Windows'.
CLOSE = 3


class WineDensity(unittest.TestCase):
    SCREEN = (1920, 1080)

    @classmethod
    def setUpClass(cls):
        # Made here, without a timeout, rather than by the first program's start.
        subprocess.run([str(WINE_PREFIX_SCRIPT), WINE_PREFIX], check=True)
        cls.desktop = WineDesktop(*cls.SCREEN).start()
        cls.desktop.end_wineserver()

    @classmethod
    def tearDownClass(cls):
        cls.set_density(None)
        cls.desktop.stop()

    @classmethod
    def set_density(cls, dpi):
        """Wine's system density is the prefix's LogPixels, read when its server starts; None
        takes the value off, which is 96."""
        cls.desktop.end_wineserver()
        if dpi is None:
            cls.desktop.run("wine", "reg", "delete", *DENSITY, "/f")
        else:
            cls.desktop.run("wine", "reg", "add", *DENSITY, "/t", "REG_DWORD", "/d", str(dpi),
                            "/f")
        cls.desktop.run("wineserver", "-w")

    def setUp(self):
        self.desktop.client_origins.clear()
        self.program = None

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.desktop.kill(self.program)
        self.desktop.wait_windows_gone()

    def assertCloseTo(self, actual, expected):
        for got, wanted in zip(actual, expected):
            self.assertLessEqual(abs(got - wanted), CLOSE, (actual, expected))

    def launch(self, program, title):
        self.desktop.client_origins.clear()
        self.program = self.desktop.launch(program)
        return self.desktop.wait_focused(title, timeout=60)

    def compose(self, window, row, dpi):
        row = scaled_row(row, dpi)
        held, link = self.desktop.convert(window, row, b"https://example.com/s")
        self.assertEqual(held, "https://example.com/s")
        row.check_link(self, link, held)


class Frontlite(WineDensity):
    def test_every_place_and_size_grows_by_the_density_over_96(self):
        for dpi, size in FRONTLITE_SIZES.items():
            with self.subTest(dpi=dpi):
                self.set_density(dpi)
                window = self.launch(FRONTLITE, LITE)
                self.assertCloseTo(self.desktop.geometry(window), centred(self.SCREEN, size))
                self.compose(window, LITE_ROWS[1], dpi)
                self.desktop.kill(self.program)

    def test_moved_to_a_monitor_of_another_density_it_is_laid_out_again_there(self):
        # At 96 dpi the window opens at 325 x 530; the program then receives WM_DPICHANGED for
        # 144 dpi with the rectangle (100, 50) to (587, 845), as Windows sends it.
        self.set_density(96)
        self.program = self.desktop.launch(DPI_CHANGED_FRONTLITE)
        window = self.desktop.wait_focused(LITE, timeout=60)
        wait_until(lambda: self.desktop.geometry(window)[2:] == (487, 795), 20,
                   "the window at 144 dpi")
        self.assertEqual(self.desktop.geometry(window), (100, 50, 487, 795))
        self.compose(window, LITE_ROWS[1], 144)


class OnlineWindow:
    def open_online(self, dpi):
        self.launch(FRONTDUAL, BOX)
        self.desktop.key("Return")
        mode = self.desktop.wait_focused(MODE)
        self.desktop.click_in(mode, *centre(scaled_place(CONTROLS[MODE]["按钮2"], dpi)))
        self.desktop.wait_focused(BOX)
        self.desktop.key("Return")
        return self.desktop.wait_focused(ONLINE)


class OnlineWindowOnAFullHdScreen(OnlineWindow, WineDensity):
    def test_at_200_percent_it_fits(self):
        self.set_density(192)
        window = self.open_online(192)
        left, top, width, height = self.desktop.geometry(window)
        # 1310 lines at 200 %: at the largest density that fits, 158 dpi, 579 x 1078.
        self.assertCloseTo((left, top, width, height), centred(self.SCREEN, (579, 1078)))
        self.assertGreaterEqual(top, 0)
        self.assertLessEqual(top + height, self.SCREEN[1])
        self.compose(window, ONLINE_ROWS[-1], 158)


class OnlineWindowOnA4kScreen(OnlineWindow, WineDensity):
    SCREEN = (3840, 2160)

    def test_at_200_percent_it_is_doubled(self):
        self.set_density(192)
        window = self.open_online(192)
        self.assertCloseTo(self.desktop.geometry(window), centred(self.SCREEN, (704, 1310)))
        self.compose(window, ONLINE_ROWS[-1], 192)


if __name__ == "__main__":
    unittest.main()
