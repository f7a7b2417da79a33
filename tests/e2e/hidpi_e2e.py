"""Both programs on a HiDPI desktop, the Qt programs on X11 and the Windows programs under Wine
(E2E_DESKTOP): the density the desktop sets (X11's Xft.dpi, as `xrdb -merge` sets it and as
desktops set it from their scaling setting; Windows' LogPixels, 96 to 192 for 100 % to 200 %)
over 96, exactly, enlarges every place, size, font and the picture's tile, each edge rounded; a
window that would then not fit on its screen opens at the largest scale at which it does; any
density the desktop claims gives a window of the screen's size at most; and under Wine a window
moved to a monitor of another density (WM_DPICHANGED) is laid out again there.

Where a window is and how large: on X11 its window manager's frame, under Wine the X window,
which is the Win32 window's outer rectangle; Wine's frame differs from Windows' by a pixel or
two, and the sizes are Windows'."""
import copy
import os
import unittest

from desktop import DESKTOP, DesktopTest, only_on, wait_until
from processes import status
from sessions import FrontdualWalk
from windows import BOX, CONTROLS, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, MODE, ONLINE, ONLINE_ROWS

DPI_CHANGED_FRONTLITE = os.environ.get(
    "DPI_CHANGED_FRONTLITE", "build-windows/tests/dpi_changed_frontlite.exe")

TILE = (139, 132)
# Black blots of the picture at 96 dpi, clear of every control and text at each density: two
# eyes and the smile of the first tile, an eye of the tile to its right and of the tile two below
# that, each as (tiles across, tiles down, x, y in the tile).
DOTS = [(0, 0, 36, 65), (0, 0, 102, 61), (0, 0, 72, 103), (1, 0, 36, 65), (1, 2, 36, 65)]

# frontlite's outer size at each density: 325 x 530 times the density over 96, rounded.
FRONTLITE_SIZES = {96: (325, 530), 120: (406, 662), 144: (487, 795), 168: (569, 927),
                   192: (650, 1060)}

# How far, in pixels, a window's outer edges may lie from Windows' under Wine's frame.
CLOSE = {"x11": 0, "wine": 3}[DESKTOP.NAME]


def edge(pixels, dpi):
    """Where an edge `pixels` from the origin lies at `dpi`: rounded, a half down."""
    return (pixels * dpi + 47) // 96


def scaled_place(place, dpi):
    left, top, width, height = place
    return (edge(left, dpi), edge(top, dpi), edge(left + width, dpi) - edge(left, dpi),
            edge(top + height, dpi) - edge(top, dpi))


def scaled_row(row, dpi):
    row = copy.copy(row)
    row.source, row.button, row.result = (scaled_place(place, dpi)
                                          for place in (row.source, row.button, row.result))
    return row


def centred(screen, size):
    return ((screen[0] - size[0]) // 2, (screen[1] - size[1]) // 2) + tuple(size)


class Densities:
    """What the tests of both desktops share: a program started and waited for, the window's
    outer rectangle, and a link composed through a row where the density puts it."""

    def setUp(self):
        self.program = None

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.desktop.kill(self.program)
        self.desktop.wait_windows_gone()

    def launch(self, program, title):
        self.program = self.desktop.launch(program)
        return self.desktop.wait_focused(title)

    def outer(self, window):
        return self.desktop.geometry(window if self.desktop.NAME == "wine"
                                     else self.desktop.frame(window))

    def assertCloseTo(self, actual, expected):
        for got, wanted in zip(actual, expected):
            self.assertLessEqual(abs(got - wanted), CLOSE, (actual, expected))

    def compose(self, window, row, dpi):
        row = scaled_row(row, dpi)
        held, link = self.desktop.convert(window, row, b"https://example.com/s")
        self.assertEqual(held, "https://example.com/s")
        row.check_link(self, link, held)


class Frontlite(Densities, DesktopTest):
    def test_every_place_size_and_tile_grows_by_the_density_over_96(self):
        for dpi, size in FRONTLITE_SIZES.items():
            with self.subTest(dpi=dpi), self.desktop.density(dpi):
                window = self.launch(FRONTLITE, LITE)
                try:
                    self.assertCloseTo(self.outer(window), centred(self.desktop.size, size))
                    if self.desktop.NAME == "x11":
                        self.check_tiles(window, dpi)
                    # The second row's boxes and button where the density puts them: a link is
                    # composed and read back through them.
                    self.compose(window, LITE_ROWS[1], dpi)
                finally:
                    self.desktop.kill(self.program)

    @only_on("x11")
    def test_any_density_the_desktop_claims_opens_a_window_no_larger_than_the_screen(self):
        # 4800 once opened 16250 x 26500 pixels (1.7 GB resident), 2147483647 overflowed an int;
        # each now opens at the largest scale at which frontlite fits: 195 dpi, 660 x 1077.
        for dpi in [4800, 9600, 2147483647]:
            with self.subTest(dpi=dpi), self.desktop.density(dpi):
                window = self.launch(FRONTLITE, LITE)
                try:
                    self.assertEqual(self.outer(window), centred(self.desktop.size, (660, 1077)))
                    resident = status(self.desktop.program_pid(self.program), "VmRSS")
                    # A third of the 1.7 GB, with room for a sanitizer build's shadow memory.
                    self.assertLess(resident, 512 << 20)
                finally:
                    self.desktop.kill(self.program)

    @only_on("wine")
    def test_moved_to_a_monitor_of_another_density_it_is_laid_out_again_there(self):
        # At 96 dpi the window opens at 325 x 530; the program then receives WM_DPICHANGED for
        # 144 dpi with the rectangle (100, 50) to (587, 845), as Windows sends it.
        with self.desktop.density(96):
            window = self.launch(DPI_CHANGED_FRONTLITE, LITE)
            wait_until(lambda: self.desktop.geometry(window)[2:] == (487, 795), 20,
                       "the window at 144 dpi")
            self.assertEqual(self.desktop.geometry(window), (100, 50, 487, 795))
            self.compose(window, LITE_ROWS[1], 144)

    def check_tiles(self, window, dpi):
        left, top, _, _ = self.desktop.client_area(window)
        shot = self.desktop.screenshot_when(
            f"frontlite-{dpi}dpi", lambda shot: min(shot.pixel(left + 1, top + 1)) > 230)
        # The middle of each blot's pixel where the density puts it, in the tile where the
        # density's tile size puts it: a tile is 139 x 132 pixels at 96 dpi, 174 x 165 at 120.
        # Between whole scales the picture is smoothed, and a thin line's edge turns grey.
        tile = (edge(TILE[0], dpi), edge(TILE[1], dpi))
        middle = lambda pixel: (2 * pixel + 1) * dpi // 192
        for across, down, x, y in DOTS:
            place = (left + across * tile[0] + middle(x), top + down * tile[1] + middle(y))
            self.assertLess(max(shot.pixel(*place)), 60, (across, down, x, y))


class OnlineWindow(Densities, unittest.TestCase):
    """frontdual's tallest window, 352 x 655 at 96 dpi, at 200 %: 1310 lines on a screen of
    2160, but on one of 1080 as tall as fits (158 dpi, 579 x 1078), its last row in reach. Each
    test has a desktop of its screen's size."""

    def check(self, screen, size, row_dpi):
        self.desktop = DESKTOP(*screen).start()
        self.addCleanup(self.desktop.stop)
        with self.desktop.density(192):
            self.launch(FRONTDUAL, BOX)
            walk = FrontdualWalk(self.desktop)
            self.addCleanup(walk.close)
            mode = walk.greet()
            window = walk.choose(mode, "按钮2", ONLINE,
                                 place=scaled_place(CONTROLS[MODE]["按钮2"], 192))
            left, top, width, height = self.outer(window)
            self.assertCloseTo((left, top, width, height), centred(screen, size))
            self.assertGreaterEqual(top, 0)
            self.assertLessEqual(top + height, screen[1])
            self.compose(window, ONLINE_ROWS[-1], row_dpi)

    def tearDown(self):
        if hasattr(self, "desktop"):  # not when its desktop did not start
            super().tearDown()

    def test_on_a_1080_line_screen_it_fits(self):
        self.check((1920, 1080), (579, 1078), 158)

    def test_on_a_2160_line_screen_it_is_doubled(self):
        self.check((3840, 2160), (704, 1310), 192)


if __name__ == "__main__":
    unittest.main()
