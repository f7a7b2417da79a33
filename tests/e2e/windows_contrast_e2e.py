"""The Windows programs under a contrast theme, under Wine. Wine 8 cannot switch high contrast on
(SPI_SETHIGHCONTRAST is refused), so the suite's own prefix holds High Contrast Black's colours
(HKCU\\Control Panel\\Colors): button face black, button text white, as every label without a
colour of its own is drawn. A screenshot then shows each heading and rule of the local and online
windows in light pixels.

Not shown here: a change of the colours while a window is open. Wine keeps the system colours of
each process apart, so another program's SetSysColors (as choosing a theme does on Windows) sends
the windows WM_SYSCOLORCHANGE but leaves them the old colours."""
import unittest

from desktop import ProgramTest
from sessions import FrontdualWalk
from windows import BOX, FRONTDUAL, HEADINGS, LOCAL, ONLINE


# High Contrast Black, as Windows sets it in HKCU\Control Panel\Colors.
HIGH_CONTRAST_BLACK = {
    "ButtonFace": "0 0 0", "ButtonText": "255 255 255", "Window": "0 0 0",
    "WindowText": "255 255 255", "ButtonShadow": "128 128 128", "ButtonHilight": "255 255 255",
    "GrayText": "0 255 0", "Hilight": "26 235 255", "HilightText": "0 0 0",
    "Background": "0 0 0", "WindowFrame": "255 255 255", "ActiveTitle": "0 0 255",
    "TitleText": "255 255 255", "Menu": "0 0 0", "MenuText": "255 255 255",
}

light = lambda pixel: min(pixel) > 150
dark = lambda pixel: max(pixel) < 100


class HighContrastBlack(ProgramTest):
    PROGRAM = FRONTDUAL
    FIRST_WINDOW = BOX

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Read by Wine's server when it starts.
        cls.desktop.set_user_settings("Control Panel\\Colors", HIGH_CONTRAST_BLACK)
        cls.desktop.start_services()

    def open(self, title, button):
        walk = FrontdualWalk(self.desktop)
        self.addCleanup(walk.close)
        return walk.choose(walk.greet(), button, title)

    def check_readable(self, title):
        """Every heading (its word, in the middle of the window) shows light pixels on the dark
        button face, and every rule light pixels."""
        left, top, width, _ = self.desktop.places(title)["client"]
        shot = self.desktop.steady_screenshot(f"contrast-{title}")
        band = lambda first, last, columns: [shot.pixel(left + x, top + y) for x in columns
                                             for y in range(first, last + 1)]
        for heading, (first, last) in HEADINGS[title]["headings"].items():
            with self.subTest(title=title, heading=heading):
                pixels = band(first, last, range(width // 2 - 40, width // 2 + 40))
                self.assertTrue(any(map(light, pixels)), "no text")
                self.assertTrue(any(map(dark, pixels)), "no face")
        for first, last in HEADINGS[title]["rules"]:
            with self.subTest(title=title, rule=first):
                self.assertTrue(any(map(light, band(first, last, range(width)))))

    def test_headings_and_rules_are_drawn_in_the_button_text_colour(self):
        for title, button in ((LOCAL, "按钮1"), (ONLINE, "按钮2")):
            with self.subTest(title=title):
                if title == ONLINE:
                    self.tearDown()
                    self.setUp()
                self.open(title, button)
                self.check_readable(title)


if __name__ == "__main__":
    unittest.main()
