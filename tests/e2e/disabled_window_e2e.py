"""A window blocked by a modal one is blocked for the window manager too, as openbox sees it:
it offers no move, a minimising is undone at once, and activating it activates the window that
blocks it; once that window closes, the move is offered again."""
import unittest

from desktop import DesktopTest, centre, wait_until
from sessions import FrontdualWalk
from windows import FRONTDUAL, LOCAL, MODE, BOX

MODE_BUTTON = (8, 24, 240, 64)


class DisabledWindow(DesktopTest):
    def setUp(self):
        self.program = self.desktop.launch(FRONTDUAL)
        self.walk = FrontdualWalk(self.desktop)
        self.addCleanup(self.walk.close)
        self.mode = self.walk.greet()

    def tearDown(self):
        self.desktop.kill(self.program)

    def frame(self, window):
        return self.desktop.geometry(self.desktop.frame(window))

    def actions(self, window):
        return self.desktop.prop(window, "_NET_WM_ALLOWED_ACTIONS")

    def active(self):
        return int(self.desktop.run("xdotool", "getactivewindow").strip() or 0)

    def open_local(self):
        """Opens the local window and moves it off the mode window, which it would cover."""
        local = self.walk.open(LOCAL)
        self.desktop.run("xdotool", "windowmove", str(local), "0", "0")
        wait_until(lambda: self.frame(local)[0] < 100, what="the local window to move")
        return local

    def test_no_move_is_offered_while_blocked_and_again_after(self):
        self.assertIn("_NET_WM_ACTION_MOVE", self.actions(self.mode))
        local = self.open_local()
        wait_until(lambda: "_NET_WM_ACTION_MOVE" not in self.actions(self.mode),
                   what="the move to be withdrawn")
        self.assertIn("_NET_WM_ACTION_MINIMIZE", self.actions(self.mode))

        before = self.frame(self.mode)
        left, top, width, _ = before
        self.desktop.move_pointer(left + width // 3, top + 8)
        self.desktop.run("xdotool", "mousedown", "1", "mousemove", "--sync", str(left + 300),
                         str(top + 200), "mouseup", "1")
        # A drag that the window manager carried out has moved the window once it has handled it.
        self.desktop.sync_window_manager()
        self.assertEqual(self.frame(self.mode), before)
        self.assertEqual(self.active(), local)

        self.desktop.key("Escape")
        self.desktop.wait_active(MODE)
        wait_until(lambda: "_NET_WM_ACTION_MOVE" in self.actions(self.mode),
                   what="the move to be offered again")

    def test_a_minimising_is_undone_in_place(self):
        local = self.open_local()
        before = self.frame(self.mode)
        self.desktop.run("xdotool", "windowminimize", str(self.mode))
        self.desktop.settle(self.mode)
        wait_until(lambda: "HIDDEN" not in self.desktop.prop(self.mode, "_NET_WM_STATE") and
                   self.desktop.visible_windows(MODE), what="the mode window back")
        self.assertEqual(self.frame(self.mode), before)
        wait_until(lambda: self.active() == local, what="the local window to stay active")

    def test_a_click_on_the_blocked_window_activates_the_one_that_blocks_it(self):
        local = self.open_local()
        self.desktop.click_in(self.mode, 130, 180)
        self.desktop.settle(self.mode)
        wait_until(lambda: self.active() == local, what="the local window to be active")
        # Minimised, the blocking window comes back as soon as the window manager activates the
        # blocked one in its place.
        before = self.frame(local)
        self.desktop.run("xdotool", "windowminimize", str(local))
        self.desktop.settle(local)
        wait_until(lambda: self.active() == local and self.desktop.visible_windows(LOCAL),
                   what="the local window back and active")
        self.assertEqual(self.frame(local), before)

    def test_the_information_box_takes_the_activation_of_the_window_it_blocks(self):
        self.desktop.key("space")
        box = self.desktop.wait_active(BOX)
        self.assertNotIn("_NET_WM_ACTION_MOVE", self.actions(self.mode))
        self.desktop.run("xdotool", "windowmove", str(box), "0", "0")
        wait_until(lambda: self.frame(box)[0] < 100, what="the box to move")
        self.desktop.click_in(self.mode, *centre(MODE_BUTTON))
        self.desktop.settle(self.mode)
        wait_until(lambda: self.active() == box, what="the box to be active")


if __name__ == "__main__":
    unittest.main()
