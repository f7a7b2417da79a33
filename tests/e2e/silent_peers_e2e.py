"""Both programs beside peers that never answer (fixtures in silent_peers.py).

A clipboard owner that never answers: a paste (Ctrl+V, Shift+Insert, a middle click) is abandoned
after one wait, the box keeps its text, keys typed meanwhile arrive after it in their order, and
the window answers the window manager's ping throughout; the context menu shows at once. A session
bus that never answers: the window shows and works. (The display that never answers is in
display_e2e.py, with the other displays that cannot be used.)"""
import os
import statistics
import tempfile
import time
import unittest
from pathlib import Path

from desktop import DesktopTest, centre, wait_until
from processes import start
from sessions import popup_menus
from silent_peers import Pinger, SilentOwner, SilentSocket
from windows import FRONTLITE, LITE, LITE_ROWS

# The toolkit alone waited 15 s per paste (three requests of 5 s each); one wait is 5 s.
PASTE_GIVEN_UP_WITHIN = 10.0
# The window manager takes a window that has not answered its ping for hung: answered typically
# within 0.2 s, and never later than 1 s on a loaded machine.
PING_ANSWERED_WITHIN = 0.2
PING_ANSWERED_AT_THE_LATEST = 1.0


class SilentClipboardOwner(DesktopTest):
    def setUp(self):
        self.process = start(self, FRONTLITE)
        self.window = self.desktop.wait_active(LITE)
        self.box = LITE_ROWS[0].source
        self.desktop.click_in(self.window, *centre(self.box))
        self.desktop.type("abc")
        self.pinger = Pinger(self.desktop.env["DISPLAY"])
        self.addCleanup(self.pinger.close)

    def own_silently(self):
        owner = SilentOwner(self.desktop.env["DISPLAY"])
        self.addCleanup(owner.close)
        return owner

    def test_a_paste_is_abandoned_after_one_wait_and_the_window_answers_meanwhile(self):
        left, top, width, height = self.box
        pastes = {
            "Ctrl+V": lambda: self.desktop.key("ctrl+v"),
            "Shift+Insert": lambda: self.desktop.key("shift+Insert"),
            # At the box's right end, after the text, where the caret is.
            "a middle click": lambda: self.desktop.run(
                "xdotool", "mousemove", "--sync",
                str(self.desktop.geometry(self.window)[0] + left + width - 4),
                str(self.desktop.geometry(self.window)[1] + top + height // 2), "click", "2"),
        }
        typed = "abc"
        for name, paste in pastes.items():
            with self.subTest(name):
                owner = self.own_silently()
                started = time.monotonic()
                paste()
                self.desktop.type("x")  # handled after the paste, in its order
                typed += "x"
                pings = [self.pinger.ping(self.window, timeout=20) for _ in range(5)]
                self.assertNotIn(None, pings, "the window did not answer a ping")
                self.assertLess(max(pings), PING_ANSWERED_AT_THE_LATEST, pings)
                self.assertLess(statistics.median(pings), PING_ANSWERED_WITHIN, pings)
                owner.close()
                self.assertEqual(self.desktop.copy_focused_box().decode(), typed)
                self.assertLess(time.monotonic() - started, PASTE_GIVEN_UP_WITHIN)
                self.assertIsNone(self.process.poll())

    def test_the_context_menu_shows_at_once(self):
        self.own_silently()
        left, top, _, _ = self.desktop.geometry(self.window)
        x, y = centre(self.box)
        # Elsewhere than the click that focused the box: xdotool's --sync waits for the pointer
        # to move.
        started = time.monotonic()
        self.desktop.run("xdotool", "mousemove", "--sync", str(left + x + 10), str(top + y),
                         "click", "3")
        wait_until(lambda: popup_menus(self.desktop, FRONTLITE), what="the context menu")
        self.assertLess(time.monotonic() - started, 2.0)
        self.desktop.key("Escape")


class SilentSessionBus(DesktopTest):
    """A session bus announced in DBUS_SESSION_BUS_ADDRESS that takes every connection and never
    answers: the accessibility bridge, which asks it for the accessibility bus as the first label
    is named, kept the window from ever showing."""

    def test_the_window_shows_and_works(self):
        with tempfile.TemporaryDirectory() as directory:
            bus = SilentSocket(Path(directory) / "bus")
            self.addCleanup(bus.close)
            process = self.desktop.launch(
                FRONTLITE, {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus.path}"},
                session_bus=False)
            self.addCleanup(self.desktop.kill, process)
            window = self.desktop.wait_active(LITE, timeout=20)
            self.assertGreater(bus.accepted, 0, "the program never asked the bus")
            self.desktop.paste(window, LITE_ROWS[0].source, b"https://example.com/sub")
            self.desktop.click_in(window, *centre(LITE_ROWS[0].button))
            link = self.desktop.read_box(window, LITE_ROWS[0].result)
            self.assertIn(b"example.com", link)


if __name__ == "__main__":
    unittest.main()
