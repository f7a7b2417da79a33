"""The headings and rules of frontdual's conversion windows as they are drawn: the headings are
moved by leading blanks and the rules are runs of hyphens, laid out for a font whose Latin letters
and blanks are half as wide as a Chinese character. With it, each heading's word lies near the
middle of its window and each rule reaches the window's right edge."""
import unittest

from desktop import DesktopTest
from sessions import FrontdualWalk
from windows import FRONTDUAL, LOCAL, ONLINE, check_headings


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
            check_headings(self, shot, title, left, top, width)
            self.walk.close_window()


if __name__ == "__main__":
    unittest.main()
