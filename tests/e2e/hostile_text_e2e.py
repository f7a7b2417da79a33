"""Text no link holds, put in a box the way a user can: characters outside the basic plane typed
from the keyboard, ten megabytes of characters without a glyph, and twenty pastes of a long link
over each other. Typed characters arrive whole, the program is idle between caret blinks, and
what undo keeps of the pastes stays bounded."""
import os
import re
import time
import unittest

from desktop import DesktopTest, centre, wait_until
from processes import MiB, cpu_time, start, status
from sessions import handled_so_far
from windows import FRONTLITE, LITE, LITE_ROWS

CLOCK_TICKS = 100  # of cpu_time, per second (USER_HZ)


def busy_share(pid, seconds):
    """The share of one core the program uses over the next `seconds`."""
    before = cpu_time(pid)
    time.sleep(seconds)
    return (cpu_time(pid) - before) / CLOCK_TICKS / seconds


class HostileText(DesktopTest):
    def setUp(self):
        self.process = start(self, FRONTLITE)
        self.window = self.desktop.wait_active(LITE)
        self.pid = self.desktop.program_pid(self.process)
        self.box = LITE_ROWS[0].source

    def map_keys(self, characters):
        """Gives each character a key of its own in the keyboard map, as a layout with an emoji
        key does. Without one, xdotool maps a spare key for each character and unmaps it at once,
        and on a loaded machine the program reads the map only after that: the key then types
        nothing, whatever the box does with it."""
        keymap = self.desktop.run("xmodmap", "-pk")
        spare = [int(code) for code in re.findall(r"^\s*(\d+)\s*$", keymap, re.M)]
        changes = []
        for code, character in zip(spare, characters):
            changes += ["-e", f"keycode {code} = U{ord(character):X}"]
            self.addCleanup(self.desktop.run, "xmodmap", "-e", f"keycode {code} =")
        self.desktop.run("xmodmap", *changes)

    def test_typed_characters_outside_the_basic_plane_arrive_whole(self):
        # The key's text is the character's two UTF-16 units; the box used to keep only "ab" and
        # "xy".
        self.map_keys("😀𠀀")
        for typed in ("a😀b", "x𠀀y"):
            with self.subTest(typed):
                self.desktop.click_in(self.window, *centre(self.box))
                self.desktop.key("ctrl+a", "BackSpace")
                self.desktop.type(typed)
                self.assertEqual(self.desktop.read_box(self.window, self.box).decode(), typed)

    def test_glyphless_text_leaves_the_program_idle_between_caret_blinks(self):
        # Every caret blink drew the whole text, at one x, and took 0.5 to 1.9 s: a core was
        # busy for as long as the box had the focus.
        for name, character in (("a combining accent", "\u0301"),
                                ("a private-use character", "\ue000")):
            with self.subTest(name):
                text = (character * (10 * MiB // len(character.encode()))).encode()
                self.desktop.paste(self.window, self.box, text)
                wait_until(lambda: busy_share(self.pid, 1.0) < 0.1, timeout=120,
                           what="the program to go idle with the text in its focused box")
                self.assertEqual(self.desktop.read_box(self.window, self.box), text)
                # The caret blinks twice a second in the focused box; blinking costs next to
                # nothing, so no blink stalls the window.
                self.assertLess(busy_share(self.pid, 3.0), 0.1)

    @unittest.skipIf("ASAN_OPTIONS" in os.environ,
                     "AddressSanitizer keeps freed memory in quarantine, resident")
    def test_twenty_pastes_of_a_long_link_keep_what_undo_needs_for_the_last(self):
        link = b"https://example.com/sub?token=" + b"abcdefghijklmnop" * (10 * MiB // 16)
        self.desktop.set_clipboard(link)
        self.desktop.click_in(self.window, *centre(self.box))
        for _ in range(20):
            self.desktop.key("ctrl+a", "ctrl+v")
            # The paste is in before the right click that shows it handled: a right click held
            # during a paste of 10 MB once opened no menu.
            wait_until(lambda: busy_share(self.pid, 0.5) < 0.1, timeout=120,
                       what="the program to go idle after the paste")
            handled_so_far(self.desktop, FRONTLITE, self.window, self.box)
        # Kept every paste: 447 MiB. Now the box's text and the one the last paste replaced.
        size = status(self.pid, "VmRSS")
        print(f"\nresident after twenty pastes of 10 MB: {size / MiB:.0f} MiB")
        self.assertLess(size, 160 * MiB)
        # The last paste can be taken back; the text it replaced was the same link.
        self.desktop.key("ctrl+z")
        self.assertEqual(self.desktop.read_box(self.window, self.box), link)


if __name__ == "__main__":
    unittest.main()
