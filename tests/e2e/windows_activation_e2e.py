"""frontdual's Windows build hands the activation on itself, as Win32 leaves it to a program: in
Wine's own virtual desktop, with no window manager and nothing in the test activating a window,
Win32's foreground and active windows are what the program made them after each box and window
closes. And the blocked mode window's taskbar button (or a click on it) brings the window that
blocks it forward: Windows brings the mode window's last active popup, which must be that window.

The suite runs in a Wine prefix of its own, set to run every program in the virtual desktop, so
that window_places, which reads Win32's view, runs in the same desktop as the program."""
import subprocess
import unittest

from desktop import WINE_PREFIX, WINE_PREFIX_SCRIPT, Desktop, WineDesktop, centre, wait_until
from windows import BOX, CONTROLS, FRONTDUAL, LOCAL, MODE, ONLINE

PREFIX = WINE_PREFIX + "-desktop"
SIZE = (1280, 1024)


class VirtualDesktop(WineDesktop):
    """Xvfb alone, and Wine's virtual desktop on it: Win32 decides every activation."""

    def __init__(self):
        super().__init__(*SIZE)
        self.env["WINEPREFIX"] = PREFIX

    def start(self, attempts=3):
        subprocess.run([str(WINE_PREFIX_SCRIPT), PREFIX], check=True)
        explorer = "HKCU\\Software\\Wine\\Explorer"
        self.run("wine", "reg", "add", explorer, "/v", "Desktop", "/d", "Default", "/f")
        self.run("wine", "reg", "add", explorer + "\\Desktops", "/v", "Default",
                 "/d", f"{SIZE[0]}x{SIZE[1]}", "/f")
        self.end_wineserver()
        Desktop.start(self, attempts)
        return self

    def _start(self):
        self._start_x_server()
        return self

    def wait_windows_gone(self, timeout=30):
        """The virtual desktop's own X window stays: Win32 tells whether a window is left."""

    def click_at(self, x, y):
        """Clicks at (x, y) of the virtual desktop, which covers the X screen from its corner."""
        self.click(x, y)

    def key(self, *keys):
        # Keys go to the X window under the pointer, Wine's desktop, which hands them to the
        # foreground window.
        self.run("xdotool", "mousemove", "--sync", "1", "1")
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

    def wait_in_front(self, title):
        """Waits until Win32's foreground window and its thread's active window is the window
        titled `title`, with the focus in it; returns what window_places says of it."""
        def in_front():
            places = self.desktop.places(title)
            wanted = (places.get("foreground"), places.get("active"), places.get("focus"))
            return places if wanted == ((1,), (1,), (1,)) else None

        try:
            return wait_until(in_front, 60, f"{title} in front")
        except TimeoutError as error:
            raise AssertionError(f"{error}: Win32 sees {self.desktop.places(title)}") from None

    def choose(self, button, title):
        """Clicks a mode button, dismisses its information box, and returns the window's
        places."""
        mode = self.wait_in_front(MODE)
        left, top = mode["client"][:2]
        x, y = centre(CONTROLS[MODE][button])
        self.desktop.click_at(left + x, top + y)
        box = self.wait_in_front(BOX)
        # While the box is up, the mode window's taskbar button brings the box forward.
        self.assertEqual(self.desktop.places(MODE)["popup"], box["handle"])
        self.desktop.key("Return")
        return self.wait_in_front(title)

    def test_each_window_that_closes_hands_the_activation_to_the_one_it_blocked(self):
        self.wait_in_front(BOX)
        self.desktop.key("Return")
        self.wait_in_front(MODE)
        for button, title in (("按钮1", LOCAL), ("按钮2", ONLINE)):
            with self.subTest(title=title):
                conversion = self.choose(button, title)
                self.assertEqual(self.desktop.places(MODE)["popup"], conversion["handle"])
                self.desktop.key("Escape")
                wait_until(lambda: not self.desktop.places(title), 60, f"{title} to close")
                self.wait_in_front(MODE)
        self.desktop.key("Escape")
        self.assertEqual(self.program.wait(self.desktop.END_TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main()
