"""frontdual's Windows build hands the activation on itself, as Win32 leaves it to a program: in
Wine's own virtual desktop, with no window manager and nothing in the test activating a window,
Win32's foreground and active windows are what the program made them after each box and window
closes. And the blocked mode window's taskbar button (or a click on it) brings the window that
blocks it forward: Windows brings the mode window's last active popup, which must be that window.

The suite runs in a Wine prefix of its own, set to run every program in the virtual desktop, so
that window_places, which reads Win32's view, runs in the same desktop as the program."""
import subprocess
import unittest

from desktop import WINE_PREFIX, WINE_PREFIX_SCRIPT, Desktop, WineDesktop, wait_until
from sessions import FrontdualWalk
from windows import BOX, FRONTDUAL, LOCAL, MODE, ONLINE

PREFIX = WINE_PREFIX + "-desktop"
SIZE = (1280, 1024)


class VirtualDesktop(WineDesktop):
    """Xvfb alone, and Wine's virtual desktop on it: Win32 decides every activation, and the
    test reads what it decided from Win32 (window_places), not from a window manager. A window
    is known by its title."""

    def __init__(self):
        super().__init__(*SIZE, prefix=PREFIX)

    def start(self, attempts=3):
        subprocess.run([str(WINE_PREFIX_SCRIPT), self.prefix], check=True)
        explorer = "Software\\Wine\\Explorer"
        self.set_user_settings(explorer, {"Desktop": "Default"})
        self.set_user_settings(explorer + "\\Desktops", {"Default": f"{SIZE[0]}x{SIZE[1]}"})
        Desktop.start(self, attempts)
        # Wine's services, and with them the virtual desktop, before any program (desktop.py).
        self.start_services()
        return self

    def _start(self):
        self._start_x_server()
        return self

    def wait_windows_gone(self, timeout=30):
        """The virtual desktop's own X window stays: Win32 tells whether a window is left."""

    def wait_active(self, title, timeout=None):
        """Waits until Win32's foreground window and its thread's active window is the window
        titled `title`, with the focus in it; returns the title."""
        try:
            wait_until(lambda: self.in_front(title), timeout or 60, f"{title} in front")
        except TimeoutError as error:
            raise AssertionError(f"{error}: Win32 sees {self.places(title)}") from None
        return title

    def click_in(self, window, x, y):
        """Clicks at (x, y) in the client area of the window titled `window`; the virtual
        desktop covers the X screen from its corner."""
        left, top = wait_until(lambda: self.places(window).get("client"), what=window)[:2]
        self.click(left + x, top + y)

    def key(self, *keys):
        # Keys go to the X window under the pointer, Wine's desktop, which hands them to the
        # foreground window.
        self.move_pointer(1, 1)
        super().key(*keys)


class Activation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = VirtualDesktop().start()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()

    def setUp(self):
        self.program = self.desktop.launch(FRONTDUAL)

    def tearDown(self):
        if self.program.poll() is None:
            self.desktop.kill(self.program)

    def popup_of_mode(self):
        """The window that the mode window's taskbar button brings forward."""
        return self.desktop.places(MODE)["popup"]

    def test_each_window_that_closes_hands_the_activation_to_the_one_it_blocked(self):
        walk = FrontdualWalk(self.desktop)
        mode = walk.greet()
        for button, title in (("按钮1", LOCAL), ("按钮2", ONLINE)):
            with self.subTest(title=title):
                # While a box or a conversion window is up, the mode window's taskbar button
                # brings it forward.
                walk.choose(mode, button, title, while_box=lambda box: self.assertEqual(
                    self.popup_of_mode(), self.desktop.places(BOX)["handle"]))
                self.assertEqual(self.popup_of_mode(), self.desktop.places(title)["handle"])
                walk.close_window()
        walk.end()
        self.assertEqual(self.program.wait(self.desktop.END_TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main()
