"""Keys and looks as a user of frontlite meets them: only Tab and Shift+Tab move the focus, so an
arrow key on a focused button leaves the focus, and every box's text, where they were (the Qt
program on X11 and the Windows program under Wine); the Qt window looks the same whatever
style the desktop asks Qt programs for; and Ctrl+Z and Ctrl+Y in the Qt program's boxes."""
import unittest

from desktop import DesktopTest, centre, only_on
from sessions import handled_so_far
from windows import FRONTLITE, LITE, LITE_ROWS


class Keys(DesktopTest):
    def setUp(self):
        self.program = self.desktop.launch(FRONTLITE)
        self.window = self.desktop.wait_active(LITE)

    def tearDown(self):
        self.desktop.kill(self.program)

    def window_pixels(self, name):
        # The focus on the Clash button rather than in a box, so that no blinking caret differs
        # between two pictures of the same window.
        self.desktop.key("Tab")
        self.desktop.settle(self.window)
        left, top, width, height = self.desktop.geometry(self.window)
        self.desktop.screenshot_when(name, lambda shot: min(shot.pixel(left + 1, top + 1)) > 230)
        shot = self.desktop.steady_screenshot(name)
        return [shot.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    @only_on("x11")
    def test_the_desktops_style_setting_changes_no_pixel(self):
        plain = self.window_pixels("frontlite-plain-style")
        self.desktop.kill(self.program)
        self.program = self.desktop.launch(FRONTLITE, {"QT_STYLE_OVERRIDE": "windows"})
        self.window = self.desktop.wait_active(LITE)
        self.assertEqual(self.window_pixels("frontlite-windows-style"), plain)

    def test_arrow_keys_on_a_focused_button_move_no_focus(self):
        clash = LITE_ROWS[0]
        # Tab from the Clash source box reaches the Clash button; before the button was ours,
        # Down moved on to the result box and Up back to the source box, selecting its text.
        for arrow in ["Down", "Right", "Up", "Left"]:
            with self.subTest(arrow=arrow):
                source = f"https://example.com/{arrow}"
                self.desktop.click_in(self.window, *centre(clash.source))
                self.desktop.key("ctrl+a")
                self.desktop.type(source)
                self.desktop.key("Tab", arrow, arrow, "space")
                link = self.desktop.read_box(self.window, clash.result).decode()
                clash.check_link(self, link, source)
                self.assertEqual(self.desktop.read_box(self.window, clash.source).decode(), source)

    @only_on("x11")
    def test_undo_takes_back_the_typing_after_a_paste_and_ctrl_y_does_it_again(self):
        clash = LITE_ROWS[0]
        link = "https://a.example/sub"
        self.desktop.paste(self.window, clash.source, link.encode())
        self.desktop.type("abc")
        # The typing alone, then the paste; Ctrl+Y brings the paste back, as on Windows.
        self.desktop.key("ctrl+z", "ctrl+z", "ctrl+y")
        # The paste has taken the link before the clipboard is used to read the box back.
        handled_so_far(self.desktop, FRONTLITE, self.window, clash.source)
        self.assertEqual(self.desktop.copy_focused_box(), link.encode())


if __name__ == "__main__":
    unittest.main()
