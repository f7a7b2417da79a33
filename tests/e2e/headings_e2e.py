"""The headings and rules of frontdual's conversion windows as they are drawn: the headings are
moved by leading blanks and the rules are runs of hyphens, laid out for a font whose Latin letters
and blanks are half as wide as a Chinese character. With it, each heading's word lies near the
middle of its window and each rule reaches the window's right edge."""
import unittest

from desktop import DesktopTest
from sessions import FrontdualWalk
from windows import FRONTDUAL, LOCAL, ONLINE

# Rows (top, bottom) of the client area holding each heading's text, and of each rule.
WINDOWS = {
    LOCAL: {"headings": {"Clash转换": (4, 28), "Base64转换": (177, 191)},
            "rules": [(160, 168)]},
    ONLINE: {"headings": {"Clash": (10, 30), "混合订阅": (154, 174), "冲浪板": (306, 326),
                          "圈X": (474, 494)},
             "rules": [(144, 152), (296, 304), (448, 456), (616, 624)]},
}
# The middle of a heading's word may lie this far from the middle of the client area.
TOLERANCE = 15


class Headings(DesktopTest):
    def setUp(self):
        self.program = self.desktop.launch(FRONTDUAL)
        self.walk = FrontdualWalk(self.desktop)
        self.walk.greet()

    def tearDown(self):
        self.walk.close()
        self.desktop.kill(self.program)

    def test_headings_lie_near_the_middle_and_rules_reach_the_right_edge(self):
        for title, keys in ((LOCAL, []), (ONLINE, ["Tab"])):
            for key in keys:
                self.walk.x.press(key)
            window = self.walk.open(title)
            left, top, width, height = self.desktop.geometry(window)
            shot = self.desktop.screenshot_when(
                f"headings-{title}",
                lambda shot: shot.pixel(left + width // 2, top + height - 4) != (0, 0, 0))
            dark = lambda x, y: max(shot.pixel(left + x, top + y)) < 100
            for heading, (first, last) in WINDOWS[title]["headings"].items():
                with self.subTest(title=title, heading=heading):
                    columns = [x for x in range(width)
                               if any(dark(x, y) for y in range(first, last + 1))]
                    self.assertTrue(columns)
                    middle = (columns[0] + columns[-1]) / 2
                    self.assertLessEqual(abs(middle - width / 2), TOLERANCE,
                                         (columns[0], columns[-1], width))
            for first, last in WINDOWS[title]["rules"]:
                with self.subTest(title=title, rule=first):
                    # A "- " pair is 12 pixels wide: the last dozen columns hold a hyphen.
                    self.assertTrue(any(dark(x, y) for x in range(width - 12, width)
                                        for y in range(first, last + 1)))
            self.walk.close_window()


if __name__ == "__main__":
    unittest.main()
