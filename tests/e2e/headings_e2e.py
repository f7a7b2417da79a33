"""The headings and rules of the windows as they are drawn, by the Qt programs on X11 and by the
Windows programs under Wine in SimSun (in the test prefix WenQuanYi Zen Hei Mono stands in for
it): the headings are moved by leading blanks and the rules are runs of hyphens, laid out for a
font whose Latin letters and blanks are half as wide as a Chinese character. With it, each
heading's word lies near the middle of its window and each rule reaches the window's right
edge."""
import unittest

from desktop import ProgramTest
from sessions import FrontdualWalk
from windows import FRONTDUAL, FRONTLITE, LITE, LOCAL, ONLINE, BOX, check_headings


class Headings(ProgramTest):
    PROGRAM = FRONTDUAL
    FIRST_WINDOW = BOX

    def check(self, title, window):
        left, top, width, height = self.desktop.client_area(window)
        shot = self.desktop.screenshot_when(
            f"headings-{self.desktop.NAME}-{title}",
            lambda shot: shot.pixel(left + width // 2, top + height - 4) != (0, 0, 0))
        check_headings(self, shot, title, left, top, width)

    def test_headings_lie_near_the_middle_and_rules_reach_the_right_edge(self):
        walk = FrontdualWalk(self.desktop)
        self.addCleanup(walk.close)
        mode = walk.greet()
        for title, button in ((LOCAL, "按钮1"), (ONLINE, "按钮2")):
            window = walk.choose(mode, button, title)
            self.check(title, window)
            walk.close_window()

    def test_frontlite_separator_reaches_the_right_edge(self):
        self.desktop.kill(self.program)
        self.program = self.desktop.launch(FRONTLITE)
        self.check(LITE, self.desktop.wait_focused(LITE))


if __name__ == "__main__":
    unittest.main()
