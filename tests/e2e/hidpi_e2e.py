"""Both programs on a HiDPI X desktop: the desktop's Xft.dpi (as `xrdb -merge` sets it, and as
desktops set it from their scaling setting) over 96, exactly, enlarges every place, size, font and
the picture's tile, each edge rounded; a window that would then not fit on its screen opens at the
largest scale at which it does; and any density the desktop claims gives a window of the screen's
size at most."""
import copy
import unittest
from pathlib import Path

from desktop import Desktop, DesktopTest, centre
from windows import BOX, CONTROLS, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, MODE, ONLINE, ONLINE_ROWS

TILE = (139, 132)
# Black blots of the picture at 96 dpi, clear of every control and text at each density: two
# eyes and the smile of the first tile, an eye of the tile to its right and of the tile two below
# that, each as (tiles across, tiles down, x, y in the tile).
DOTS = [(0, 0, 36, 65), (0, 0, 102, 61), (0, 0, 72, 103), (1, 0, 36, 65), (1, 2, 36, 65)]

# frontlite's outer size at each density: 325 x 530 times the density over 96, rounded.
FRONTLITE_SIZES = {96: (325, 530), 120: (406, 662), 144: (487, 795), 168: (569, 927),
                   192: (650, 1060)}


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


class Density:
    """Sets Xft.dpi on the test's desktop for one run of a program, and takes it off again."""

    def set_density(self, dpi):
        self.desktop.run("xrdb", "-merge", input=f"Xft.dpi: {dpi}\n".encode())

    def tearDown(self):
        self.desktop.run("xrdb", "-remove")


class Frontlite(Density, DesktopTest):
    def test_every_place_size_and_tile_grows_by_the_density_over_96(self):
        for dpi, size in FRONTLITE_SIZES.items():
            with self.subTest(dpi=dpi):
                self.set_density(dpi)
                program = self.desktop.launch(FRONTLITE)
                try:
                    window = self.desktop.wait_active(LITE)
                    frame = self.desktop.geometry(self.desktop.frame(window))
                    self.assertEqual(frame, centred(self.desktop.size, size))
                    self.check_tiles(window, dpi)
                    # The second row's boxes and button where the density puts them: a link is
                    # composed and read back through them.
                    row = scaled_row(LITE_ROWS[1], dpi)
                    held, link = self.desktop.convert(window, row, b"https://example.com/s")
                    self.assertEqual(held, "https://example.com/s")
                    row.check_link(self, link, held)
                finally:
                    self.desktop.kill(program)

    def test_any_density_the_desktop_claims_opens_a_window_no_larger_than_the_screen(self):
        # 4800 once opened 16250 x 26500 pixels (1.7 GB resident), 2147483647 overflowed an int;
        # each now opens at the largest scale at which frontlite fits: 195 dpi, 660 x 1077.
        for dpi in [4800, 9600, 2147483647]:
            with self.subTest(dpi=dpi):
                self.set_density(dpi)
                program = self.desktop.launch(FRONTLITE)
                try:
                    window = self.desktop.wait_active(LITE)
                    frame = self.desktop.geometry(self.desktop.frame(window))
                    self.assertEqual(frame, centred(self.desktop.size, (660, 1077)))
                    status = Path(f"/proc/{Desktop.program_pid(program)}/status").read_text()
                    resident = int(status.split("VmRSS:")[1].split()[0]) * 1024
                    # A third of the 1.7 GB, with room for a sanitizer build's shadow memory.
                    self.assertLess(resident, 512 << 20)
                finally:
                    self.desktop.kill(program)

    def check_tiles(self, window, dpi):
        left, top, _, _ = self.desktop.geometry(window)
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


class OnlineWindow(Density, unittest.TestCase):
    """frontdual's tallest window, 352 x 655 at 96 dpi, at 200 %: 1310 lines on a screen of
    2160, but on one of 1080 as tall as fits (158 dpi, 579 x 1078), its last row in reach."""

    def open_online(self, dpi):
        self.desktop.launch(FRONTDUAL)
        self.desktop.wait_active(BOX)
        self.desktop.key("Return")
        mode = self.desktop.wait_active(MODE)
        self.desktop.click_in(mode, *centre(scaled_place(CONTROLS[MODE]["按钮2"], dpi)))
        self.desktop.wait_active(BOX)
        self.desktop.key("Return")
        return self.desktop.wait_active(ONLINE)

    def check(self, screen, size, row_dpi):
        self.desktop = Desktop(*screen).start()
        try:
            self.set_density(192)
            window = self.open_online(192)
            frame = self.desktop.geometry(self.desktop.frame(window))
            self.assertEqual(frame, centred(screen, size))
            row = scaled_row(ONLINE_ROWS[-1], row_dpi)
            held, link = self.desktop.convert(window, row, b"https://example.com/s")
            row.check_link(self, link, held)
        finally:
            self.desktop.stop()

    def tearDown(self):
        pass  # each test's desktop goes with its density

    def test_on_a_1080_line_screen_it_fits(self):
        self.check((1920, 1080), (579, 1078), 158)

    def test_on_a_2160_line_screen_it_is_doubled(self):
        self.check((3840, 2160), (704, 1310), 192)


if __name__ == "__main__":
    unittest.main()
