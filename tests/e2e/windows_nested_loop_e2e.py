"""A close request reaches a window of the Windows build, under Wine, while one of its edit boxes
shows its context menu: the menu goes, the window closes once the menu's loop has returned, and
the program goes on or ends exactly as after any other close. The same as robustness_e2e's
CloseWithContextMenuOpen on Linux, with the Wine desktop of the shared harness."""
import os
import unittest

import frontdual_e2e
from desktop import ProgramTest, centre, wait_until
from robustness_e2e import popup_menus
from windows import BOX, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL, LOCAL_ROWS, MODE, ONLINE, ONLINE_ROWS


class WineContextMenu:
    def open_context_menu(self, window, box):
        """Right-clicks into `box` of `window`; returns once the menu is on the screen."""
        left, top = self.desktop.places(self.desktop.run("xdotool", "getwindowname",
                                                          str(window)).strip())["client"][:2]
        x, y = centre(box)
        self.desktop.run("xdotool", "mousemove", "--sync", str(left + x), str(top + y),
                         "click", "3")
        wait_until(lambda: self.menus(), what="the context menu")

    def menus(self):
        return popup_menus(self.desktop, os.path.basename(self.PROGRAM))


class FrontliteCloseWithContextMenuOpen(WineContextMenu, ProgramTest):
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE

    def test_frontlite_ends_with_zero(self):
        self.open_context_menu(self.first_window, LITE_ROWS[1].result)
        self.desktop.request_close(self.first_window)
        self.ended_with(0)


class FrontdualCloseWithContextMenuOpen(WineContextMenu, ProgramTest):
    PROGRAM = FRONTDUAL
    FIRST_WINDOW = BOX
    greet = frontdual_e2e.Frontdual.greet
    choose = frontdual_e2e.Frontdual.choose

    def test_the_conversion_window_gives_back_the_mode_window(self):
        mode = self.greet()
        for title, button, rows in ((LOCAL, "按钮1", LOCAL_ROWS), (ONLINE, "按钮2", ONLINE_ROWS)):
            with self.subTest(title):
                window = self.choose(mode, button, title)
                self.open_context_menu(window, rows[-1].result)
                self.desktop.request_close(window)
                self.assertEqual(self.desktop.wait_focused(MODE), mode)
                self.assertIsNone(self.program.poll(), "the program ended")
                self.assertEqual(self.menus(), [])
                self.assertEqual(self.desktop.visible_windows(title), [])
        # Usable: the local window opens again, and its close request ends nothing but it.
        window = self.choose(mode, "按钮1", LOCAL)
        self.desktop.request_close(window)
        self.desktop.wait_focused(MODE)
        self.desktop.request_close(mode)
        self.ended_with(0)


if __name__ == "__main__":
    unittest.main()
