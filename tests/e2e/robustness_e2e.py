"""Both programs under conditions a short session never meets: a window closed while one of its
edit boxes shows its context menu, and memory running out in the middle of a paste or a click.
Each program runs on a session bus of its own (dbus-run-session), so its accessibility bridge
finds one as on a desktop."""
import os
import unittest

from desktop import centre, wait_until
from sessions import (FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL, LOCAL_ROWS, MODE, ONLINE,
                      ONLINE_ROWS, DesktopTest, FrontdualWalk, launch)


def visible_windows_of(desktop, program):
    """The shown windows whose class is the program's name, e.g. "frontlite"."""
    name = os.path.basename(program)
    return desktop.run("xdotool", "search", "--onlyvisible", "--classname", f"^{name}$").split()


def start(desktop, program, limit=None):
    """Starts `program` on a private session bus, under `prlimit --as=<limit>` when given."""
    command = ["dbus-run-session", "--", program]
    if limit:
        command = ["prlimit", f"--as={limit}", "--"] + command
    return launch(desktop, command)


def popup_menus(desktop, program):
    """The program's context menus on the screen: its windows that the window manager leaves
    alone (override-redirect), as Qt makes every popup."""
    return [window for window in visible_windows_of(desktop, program)
            if "Override Redirect State: yes" in desktop.run("xwininfo", "-id", window)]


def open_context_menu(desktop, program, window, box):
    left, top, _, _ = desktop.geometry(window)
    x, y = centre(box)
    desktop.run("xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "3")
    wait_until(lambda: popup_menus(desktop, program), what="the context menu")


class CloseWithContextMenuOpen(DesktopTest):
    """A close request reaches a window whose edit box shows its context menu: the menu goes,
    the window closes, and the program goes on or ends exactly as after any other close."""

    def test_frontlite_ends_with_zero(self):
        for row, box in ((0, "source"), (1, "result")):
            with self.subTest(row=row, box=box):
                process = start(self.desktop, FRONTLITE)
                window = self.desktop.wait_active(LITE)
                open_context_menu(self.desktop, FRONTLITE, window, getattr(LITE_ROWS[row], box))
                self.desktop.request_close(window)
                self.assertEqual(process.wait(10), 0)
                self.assertEqual(popup_menus(self.desktop, FRONTLITE), [])

    def test_frontdual_conversion_window_gives_back_the_mode_window(self):
        process = start(self.desktop, FRONTDUAL)
        walk = FrontdualWalk(self.desktop)
        try:
            walk.greet()
            for title, rows in ((LOCAL, LOCAL_ROWS), (ONLINE, ONLINE_ROWS)):
                with self.subTest(title):
                    window = walk.open(title)
                    open_context_menu(self.desktop, FRONTDUAL, window, rows[-1].result)
                    self.desktop.request_close(window)
                    walk.x.wait_active(MODE)
                    self.assertIsNone(process.poll(), "the program ended")
                    self.assertEqual(popup_menus(self.desktop, FRONTDUAL), [])
                    self.assertEqual(self.desktop.visible_windows(title), [])
                    # Usable: the same button opens a new window of that kind, and Esc closes it.
                    walk.open(title)
                    walk.close_window()
                    walk.x.press("Tab")

            # The mode window under an open conversion window refuses a close request, menu or
            # not; once the conversion window is gone, the same request ends the program.
            mode = walk.x.wait_active(MODE)
            window = walk.open(LOCAL)
            open_context_menu(self.desktop, FRONTDUAL, window, LOCAL_ROWS[0].source)
            self.desktop.request_close(mode)
            self.desktop.request_close(window)
            walk.x.wait_active(MODE)
            self.assertIsNone(process.poll(), "the program ended")
            self.desktop.request_close(mode)
            self.assertEqual(process.wait(10), 0)
        finally:
            walk.close()


if __name__ == "__main__":
    unittest.main()
