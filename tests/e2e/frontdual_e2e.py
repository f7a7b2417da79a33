"""frontdual in a real X server with a window manager: greeting, choice, modal conversion windows
and the end, as a person walks through them, the Qt program on X11 and the Windows program under
Wine (E2E_DESKTOP)."""
import os
import unittest

from desktop import ProgramTest, centre, wait_until
from sessions import FrontdualWalk
from windows import (BOX, CONTROLS, FRAMES, LOCAL, LOCAL_ROWS, MODE, ONLINE, ONLINE_KEYS,
                     ONLINE_ROWS, check_rows)

PROGRAM = os.environ.get("PROGRAM", os.environ.get("FRONTDUAL", "frontdual"))
MODE_BUTTONS = CONTROLS[MODE]

# What a link must carry through unchanged: characters outside ASCII, and "&", "#", "+", "%" and
# a blank, each of which means something in a URL.
SOURCE = "https://例子.测试/订阅?名=值&x=1#top 1+1=%41"

# Each conversion window: its title, the mode button that opens it, its rows, and the keys that
# every row's links hold besides target, url and the row's last ones.
CONVERSION_WINDOWS = [
    (LOCAL, "按钮1", LOCAL_ROWS, {}),
    (ONLINE, "按钮2", ONLINE_ROWS, ONLINE_KEYS),
]


class Frontdual(ProgramTest):
    PROGRAM = PROGRAM
    FIRST_WINDOW = BOX

    # Helpers

    def managed_titles(self):
        """The titles of the windows the window manager shows."""
        lines = self.desktop.run("wmctrl", "-l").splitlines()
        return sorted(line.split(None, 3)[3] for line in lines if len(line.split(None, 3)) == 4)

    def setUp(self):
        super().setUp()
        self.walk = FrontdualWalk(self.desktop)
        self.addCleanup(self.walk.close)

    def greet(self):
        return self.walk.greet()

    def choose(self, mode, button, title, dismiss="Return"):
        """Clicks the mode button, dismisses the information box, and returns the window."""
        return self.walk.choose(mode, button, title, dismiss)

    def frame_of(self, window):
        return self.desktop.geometry(self.desktop.frame(window))

    def still_running(self, window):
        """The program runs on once it has handled everything asked of it so far."""
        self.desktop.settle(window)
        return self.program.poll() is None

    # Tests

    def test_greets_alone_then_shows_the_mode_window_centred_with_focus_on_the_local_button(self):
        self.assertEqual(self.managed_titles(), [BOX])
        self.assertEqual(self.desktop.visible_windows(MODE), [])
        mode = self.greet()
        self.assertEqual(self.frame_of(mode), FRAMES[MODE])
        self.assertEqual(self.managed_titles(), [MODE])
        self.assertIn("not found", self.desktop.prop(mode, "WM_TRANSIENT_FOR"))
        self.assertNotIn("SKIP_TASKBAR", self.desktop.prop(mode, "_NET_WM_STATE"))
        self.desktop.screenshot(f"frontdual-mode-{self.desktop.NAME}")
        # Space clicks the focused button: the local choice.
        self.walk.open(LOCAL)

    def test_each_conversion_window_is_modal_over_the_mode_window_without_a_taskbar_button(self):
        mode = self.greet()
        for title, button, rows, _ in CONVERSION_WINDOWS:
            with self.subTest(title=title):
                window = self.choose(mode, button, title)
                self.assertEqual(self.frame_of(window), FRAMES[title])
                # A window owned by another has no taskbar button of its own. It is owned by the
                # mode window it blocks: on Windows that window's taskbar button then brings it
                # forward (windows_activation_e2e); on X11 window managers (mutter) ignore the
                # hints of a window transient for one that is never mapped.
                owner = self.desktop.prop(window, "WM_TRANSIENT_FOR")
                self.assertIn("window id", owner)
                self.assertIn(hex(mode), owner)
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR",
                              self.desktop.prop(window, "_NET_WM_STATE"))
                self.assertNotIn("SKIP_TASKBAR", self.desktop.prop(mode, "_NET_WM_STATE"))

                # The mode window takes no close request and no clicks while blocked.
                self.desktop.request_close(mode)
                self.desktop.click_in(mode, *centre(MODE_BUTTONS["按钮2"]))
                self.assertTrue(self.still_running(mode))
                self.assertEqual(self.managed_titles(), sorted([MODE, title]))

                # Esc closes the conversion window only.
                self.desktop.key("Escape")
                self.assertEqual(self.desktop.wait_active(MODE), mode)
                self.assertIsNone(self.program.poll())

    def test_the_local_windows_labels_are_button_face_bands_on_white(self):
        mode = self.greet()
        local = self.choose(mode, "按钮1", LOCAL)
        left, top, _, _ = self.desktop.client_area(local)
        shot = self.desktop.screenshot_when(
            f"frontdual-local-{self.desktop.NAME}",
            lambda shot: shot.pixel(left + 2, top + 60) == (255, 255, 255))
        face = shot.pixel(left + 2, top + 26)
        self.assertTrue(all(190 < c < 250 for c in face), face)

    def test_every_row_composes_into_its_own_result_box_only(self):
        mode = self.greet()
        for title, button, rows, keys in CONVERSION_WINDOWS:
            with self.subTest(title=title):
                window = self.choose(mode, button, title)
                check_rows(self, self.desktop, window, rows, [SOURCE] * len(rows), keys)
                self.desktop.key("Escape")
                self.desktop.wait_active(MODE)

    def test_a_reopened_window_forgets_what_its_boxes_held(self):
        mode = self.greet()
        row = LOCAL_ROWS[0]
        window = self.choose(mode, "按钮1", LOCAL)
        self.desktop.convert(window, row, b"https://example.com/sub")
        self.desktop.key("Escape")
        self.desktop.wait_active(MODE)
        window = self.choose(mode, "按钮1", LOCAL)
        self.assertIsNone(self.desktop.read_box(window, row.source))
        self.assertIsNone(self.desktop.read_box(window, row.result))

    def test_online_conversion_opens_centred_wherever_the_mode_window_is(self):
        mode = self.greet()
        self.desktop.run("xdotool", "windowmove", str(mode), "40", "50")
        wait_until(lambda: self.frame_of(mode)[0] < 100, what="the mode window to move")
        # A choice box dismissed with Esc counts as OK.
        online = self.choose(mode, "按钮2", ONLINE, dismiss="Escape")
        self.assertEqual(self.frame_of(online), FRAMES[ONLINE])
        self.desktop.screenshot(f"frontdual-online-{self.desktop.NAME}")

        # Closing the conversion window never ends the program; closing the mode window does.
        self.desktop.request_close(online)
        self.desktop.wait_active(MODE)
        self.assertTrue(self.still_running(mode))
        self.desktop.request_close(mode)
        self.ended_with(0)

    def test_esc_on_the_mode_window_ends_the_program_with_zero(self):
        self.greet()
        self.desktop.key("Escape")
        self.ended_with(0)


if __name__ == "__main__":
    unittest.main()
