"""Text dropped on an edit box from another program: a GTK entry of the tests' own (gtk_entry.py),
dragged with the mouse as a user drags, under openbox. The box takes the text as a paste of it
would, at the point of the drop, undoably."""
import subprocess
import unittest
from pathlib import Path

from desktop import DesktopTest, centre, wait_until
from processes import start
from windows import FRONTLITE, LITE, LITE_ROWS

LINK = "https://example.com/dropped?token=1"
GTK_ENTRY = Path(__file__).with_name("gtk_entry.py")


class DropFromGtkEntry(DesktopTest):
    def drag(self, start_at, end_at):
        """Presses the mouse at `start_at`, moves it in steps past the drag threshold and over
        `end_at`, and lets go there, each step once the server has moved the pointer."""
        run = lambda *args: self.desktop.run("xdotool", *map(str, args))
        move = self.desktop.move_pointer
        move(*start_at)
        run("mousedown", "1")
        x0, y0 = start_at
        x1, y1 = end_at
        steps = 20
        for step in range(1, steps + 1):
            move(x0 + (x1 - x0) * step // steps, y0 + (y1 - y0) * step // steps)
        # A few moves over the target, so that its answers to the source come before the drop.
        for dx in (1, 2, 3, 2, 1):
            move(x1 + dx, y1)
        move(*end_at)
        self.desktop.screenshot("drop_target")  # the caret where the text would drop
        run("mouseup", "1")

    def test_a_link_dropped_from_a_gtk_entry_lands_in_a_source_box(self):
        process = start(self, FRONTLITE)
        window = self.desktop.wait_active(LITE)
        box = LITE_ROWS[0].source
        self.desktop.click_in(window, *centre(box))
        self.desktop.type("ab")
        self.desktop.key("Left")  # the caret between a and b; the drop goes where it is dropped
        source = subprocess.Popen(["/usr/bin/python3", str(GTK_ENTRY), LINK], env=self.desktop.env)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        entry_window = self.desktop.wait_window("GTK entry")
        left, top, width, height = self.desktop.geometry(entry_window)
        wleft, wtop, _, _ = self.desktop.geometry(window)
        bleft, btop, bwidth, bheight = box
        # Onto the box's right part, after its text.
        drop = lambda: self.drag((left + width // 2, top + height // 2),
                                 (wleft + bleft + bwidth - 20, wtop + btop + bheight // 2))
        drop()
        # Read by Ctrl+A and Ctrl+C, which leave nothing to undo.
        self.desktop.set_clipboard(b"placeholder")
        self.desktop.click_in(window, *centre(box))
        self.desktop.key("ctrl+a", "ctrl+c")
        copied = wait_until(lambda: self.desktop.clipboard() != b"placeholder"
                            and self.desktop.clipboard(), what="the box's text")
        self.assertEqual(copied.decode(), "ab" + LINK)
        # Undoable: Ctrl+Z takes the drop back.
        self.desktop.key("ctrl+z")
        self.assertEqual(self.desktop.copy_focused_box().decode(), "ab")
        self.assertIsNone(process.poll())


if __name__ == "__main__":
    unittest.main()
