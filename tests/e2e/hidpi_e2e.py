"""frontlite on a HiDPI desktop: the desktop's density over 96 dots per inch, rounded to a whole
number with a half rounding down, enlarges the whole window: its outer size, every control and
the picture's tile, each pixel of the template a square of whole pixels, and the window still
centred. On X11 the density is Xft.dpi (as `xrdb -merge` sets it, and as desktops set it from
their scaling setting); under Wine it is Windows' system density, the prefix's LogPixels."""
import unittest

from desktop import DesktopTest
from windows import FRONTLITE, LITE

OUTER = (325, 530)
TILE = (139, 132)
# Black pixels of the picture at 96 dpi, beside the labels: two dots and the smile of the first
# tile, a dot of the tile to its right and of the tile two below that.
DOTS = [(36, 65), (102, 61), (72, 103), (36 + TILE[0], 65), (36 + TILE[0], 65 + 2 * TILE[1])]


class HiDpi(DesktopTest):
    def test_the_window_is_enlarged_by_the_whole_factor_of_the_desktops_dpi(self):
        screen_width, screen_height = self.desktop.size
        for dpi, factor in [(96, 1), (144, 1), (192, 2)]:
            with self.subTest(dpi=dpi):
                with self.desktop.density(dpi):
                    program = self.desktop.launch(FRONTLITE)
                    try:
                        window = self.desktop.wait_active(LITE)
                        width, height = OUTER[0] * factor, OUTER[1] * factor
                        frame = self.desktop.geometry(self.desktop.frame(window))
                        self.assertEqual(frame, ((screen_width - width) // 2,
                                                 (screen_height - height) // 2, width, height))
                        self.check_tiles(window, factor, f"frontlite-{dpi}dpi-{self.desktop.NAME}")
                    finally:
                        self.desktop.kill(program)

    def check_tiles(self, window, factor, name):
        left, top, _, _ = self.desktop.client_area(window)
        shot = self.desktop.screenshot_when(
            name, lambda shot: min(shot.pixel(left + factor, top + factor)) > 230)
        black = lambda x, y: max(shot.pixel(left + x, top + y)) < 60
        # Every pixel of the template is a factor-by-factor square, and the tile repeats every
        # 139 by 132 pixels of the template: 278 by 264 on the screen at factor 2.
        for x, y in DOTS:
            for px in range(factor):
                for py in range(factor):
                    place = (x * factor + px, y * factor + py)
                    self.assertTrue(black(*place), place)


if __name__ == "__main__":
    unittest.main()
