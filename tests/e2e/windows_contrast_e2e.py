"""The Windows programs under a contrast theme, under Wine. Wine 8 cannot switch high contrast on
(SPI_SETHIGHCONTRAST is refused), so the suite's own prefix holds High Contrast Black's colours
(HKCU\\Control Panel\\Colors): button face black, button text white, as every label without a
colour of its own is drawn. A screenshot then shows each heading and rule of the local and online
windows in light pixels; and a change of the colours while a window is open (system_colours,
with SetSysColors, as choosing another theme does) redraws it in the new ones."""
import os
import unittest
from pathlib import Path

import frontdual_e2e
from desktop import ProgramTest
from windows import BOX, HEADINGS, LOCAL, MODE, ONLINE, FRONTDUAL

SYSTEM_COLOURS = os.environ.get("SYSTEM_COLOURS", "build-windows/tests/system_colours.exe")

# High Contrast Black, as Windows sets it in HKCU\Control Panel\Colors.
HIGH_CONTRAST_BLACK = {
    "ButtonFace": "0 0 0", "ButtonText": "255 255 255", "Window": "0 0 0",
    "WindowText": "255 255 255", "ButtonShadow": "128 128 128", "ButtonHilight": "255 255 255",
    "GrayText": "0 255 0", "Hilight": "26 235 255", "HilightText": "0 0 0",
    "Background": "0 0 0", "WindowFrame": "255 255 255", "ActiveTitle": "0 0 255",
    "TitleText": "255 255 255", "Menu": "0 0 0", "MenuText": "255 255 255",
}
COLOR_BTNFACE, COLOR_BTNTEXT = 15, 18
# Windows' default button face and text.
DEFAULT_FACE, DEFAULT_TEXT = (240, 240, 240), (0, 0, 0)

light = lambda pixel: min(pixel) > 150
dark = lambda pixel: max(pixel) < 100


class HighContrastBlack(ProgramTest):
    PROGRAM = FRONTDUAL
    FIRST_WINDOW = BOX

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        colours = Path(os.environ.get("ARTIFACTS", "build-windows/e2e"), "high-contrast.reg")
        colours.parent.mkdir(parents=True, exist_ok=True)
        colours.write_text("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Colors]\n" +
                           "".join(f'"{name}"="{value}"\n'
                                   for name, value in HIGH_CONTRAST_BLACK.items()))
        cls.desktop.run("wine", "regedit", "/S",
                        "Z:" + str(colours.resolve()).replace("/", "\\"))
        # Read by Wine's server when it starts.
        cls.desktop.end_wineserver()

    def open(self, title, button):
        mode = frontdual_e2e.Frontdual.greet(self)
        return frontdual_e2e.Frontdual.choose(self, mode, button, title)

    def band(self, shot, title, first, last, columns):
        left, top, _, _ = self.desktop.places(title)["client"]
        return [shot.pixel(left + x, top + y) for x in columns for y in range(first, last + 1)]

    def check_readable(self, title, text, face):
        """Every heading (its word, in the middle of the window) and every rule shows pixels of
        the text colour on the face colour; `text` and `face` tell a pixel of each."""
        width = self.desktop.places(title)["client"][2]
        shot = self.desktop.steady_screenshot(f"contrast-{title}")
        for heading, (first, last) in HEADINGS[title]["headings"].items():
            with self.subTest(title=title, heading=heading):
                pixels = self.band(shot, title, first, last,
                                   range(width // 2 - 40, width // 2 + 40))
                self.assertTrue(any(map(text, pixels)), "no text")
                self.assertTrue(any(map(face, pixels)), "no face")
        for first, last in HEADINGS[title]["rules"]:
            with self.subTest(title=title, rule=first):
                self.assertTrue(any(map(text, self.band(shot, title, first, last, range(width)))))

    def test_headings_and_rules_are_drawn_in_the_button_text_colour(self):
        for title, button in ((LOCAL, "按钮1"), (ONLINE, "按钮2")):
            with self.subTest(title=title):
                if title == ONLINE:
                    self.tearDown()
                    self.setUp()
                self.open(title, button)
                self.check_readable(title, light, dark)

    def test_a_change_of_the_colours_redraws_the_window_in_them(self):
        self.open(ONLINE, "按钮2")
        self.check_readable(ONLINE, light, dark)
        self.addCleanup(self.desktop.run, "wine", SYSTEM_COLOURS, str(COLOR_BTNFACE), "0", "0",
                        "0", str(COLOR_BTNTEXT), "255", "255", "255")
        self.desktop.run("wine", SYSTEM_COLOURS, str(COLOR_BTNFACE), *map(str, DEFAULT_FACE),
                         str(COLOR_BTNTEXT), *map(str, DEFAULT_TEXT))
        # The window's own background, between the rows, takes the new face as well as the
        # labels: nothing is left of the old one.
        left, top, width, _ = self.desktop.places(ONLINE)["client"]
        self.desktop.screenshot_when(
            "contrast-changed", lambda shot: shot.pixel(left + width - 4, top + 64) == DEFAULT_FACE)
        self.check_readable(ONLINE, dark, light)


if __name__ == "__main__":
    unittest.main()
