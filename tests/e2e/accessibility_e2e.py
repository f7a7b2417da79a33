"""Both programs as a screen reader meets them: through the accessibility bus, read with pyatspi
(Debian's python3-pyatspi, so this runs under Debian's own python3). The test starts a private
session bus and the accessibility bus on it (at-spi-bus-launcher, which starts the registry);
each program joins them with accessibility on, as it is under a desktop with Orca running."""
import os
import subprocess
import time
import unittest
from pathlib import Path

from deadlines import scaled
from desktop import AccessibilityBuses, Desktop, centre, wait_until
from sessions import FrontdualWalk
from windows import BOX, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL, MODE

pyatspi = None  # imported once the private bus is named in the environment


class ScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global pyatspi
        cls.desktop = Desktop().start()
        cls.buses = AccessibilityBuses().start(cls.desktop.env)
        # pyatspi joins the buses of this process's own environment.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.desktop.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = cls.desktop.env["DISPLAY"]
        import pyatspi as imported
        pyatspi = imported
        from gi.repository import GLib
        cls.context = GLib.MainContext.default()
        cls.events = []
        cls.changes = []  # (length, characters carried) of every text change

        def listener(event):
            cls.events.append((event.type, event.source.name if event.source else "",
                               event.detail1))
            if event.type.startswith("object:text-changed"):
                carried = event.any_data if isinstance(event.any_data, str) else ""
                cls.changes.append((event.detail2, len(carried)))

        cls.listener = listener
        pyatspi.Registry.registerEventListener(
            cls.listener, "object:state-changed:focused", "object:text-caret-moved",
            "object:text-changed")

    @classmethod
    def tearDownClass(cls):
        pyatspi.Registry.deregisterEventListener(
            cls.listener, "object:state-changed:focused", "object:text-caret-moved",
            "object:text-changed")
        cls.buses.stop()
        cls.desktop.stop()

    def tearDown(self):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    def start(self, program):
        """Starts `program` with accessibility on and returns its application on the bus."""
        self.program = subprocess.Popen(
            [program], env={**self.desktop.env, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        name = Path(program).name
        return wait_until(lambda: next((app for app in pyatspi.Registry.getDesktop(0)
                                        if app is not None and app.name == name), None),
                          30, f"{name} on the accessibility bus")

    def pump(self, seconds=0.5):
        """Lets the bus deliver events for a while."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self.context.iteration(False):
                pass
            time.sleep(0.02)

    @staticmethod
    def states(accessible):
        return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}

    @staticmethod
    def descendants(accessible):
        for child in accessible:
            yield child
            yield from ScreenReader.descendants(child)

    def window(self, app, title):
        return wait_until(lambda: next((w for w in app if w.name == title), None), 10, title)

    def test_edit_boxes_are_named_editable_texts_of_one_line(self):
        app = self.start(FRONTLITE)
        window = self.window(app, LITE)
        # A frame named by its title: Orca names the window the user is in from it.
        self.assertEqual(window.getRoleName(), "frame")
        boxes = [a for a in self.descendants(window) if a.getRoleName() == "text"]
        self.assertEqual(sorted(b.name for b in boxes),
                         sorted(["Clash 原链接", "Clash 转换后", "Base64 原链接", "Base64 转换后"]))
        for box in boxes:
            with self.subTest(box=box.name):
                states = self.states(box)
                # Qt 6.4's bridge has no way to say "single-line" (it maps only a multi-line
                # state); a box that is not multi-line is what Orca takes for a single line.
                self.assertLessEqual({"editable", "focusable"}, states)
                self.assertNotIn("multi-line", states)
                self.assertIn("EditableText", box.get_interfaces())
                self.assertIn("Text", box.get_interfaces())

    def test_rules_are_separators_without_hyphens_to_read(self):
        app = self.start(FRONTLITE)
        window = self.window(app, LITE)
        roles = {a.getRoleName(): a for a in self.descendants(window)}
        self.assertIn("separator", roles)
        self.assertNotIn("- -", roles["separator"].name)
        for accessible in self.descendants(window):
            self.assertNotIn("- - -", accessible.name)

    def test_focus_is_announced_with_the_name_before_any_caret_and_results_are_announced(self):
        app = self.start(FRONTLITE)
        window = self.window(app, LITE)
        self.desktop.wait_active(LITE)
        clash = LITE_ROWS[0]
        # Tab from the empty Clash source box over its button into the empty result box.
        self.pump()
        self.events.clear()
        self.desktop.key("Tab", "Tab")
        # The first event about the result box, whenever a loaded machine delivers it.
        wait_until(lambda: self.pump(0.2) or any(e[1] == "Clash 转换后" for e in self.events),
                   10, "an event about the result box")
        about_result = [e for e in self.events if e[1] == "Clash 转换后"]
        self.assertTrue(about_result, self.events)
        self.assertEqual(about_result[0], ("object:state-changed:focused", "Clash 转换后", 1),
                         self.events)

        self.events.clear()
        window_id = self.desktop.wait_active(LITE)
        self.desktop.click_in(window_id, *centre(clash.button))
        wait_until(lambda: self.pump(0.2) or any(
            e[0].startswith("object:text-changed:insert") and e[1] == "Clash 转换后"
            for e in self.events), 10, "the result to be announced")

    def test_a_huge_paste_is_announced_by_its_start_and_keeps_the_program_on_the_bus(self):
        # The bus refuses a message over 128 MiB and drops the program that sent it; a change's
        # event carries at most 4096 characters of it, however much was pasted.
        app = self.start(FRONTLITE)
        self.window(app, LITE)
        window = self.desktop.wait_active(LITE)
        self.pump()
        self.changes.clear()
        size = 3_000_000
        self.desktop.paste(window, LITE_ROWS[0].source, b"a" * size)
        wait_until(lambda: self.pump(0.2) or any(length for length, _ in self.changes), 60,
                   "the paste to be announced")
        self.assertTrue(all(carried <= 4096 for _, carried in self.changes), self.changes)
        # Still on the bus: the box answers with the whole length of its text, and gives it in
        # pieces of at most 4096 characters: a reply over 128 MiB would drop it from the bus.
        box = next(a for a in self.descendants(self.window(app, LITE)) if a.name == "Clash 原链接")
        text = box.queryText()
        self.assertEqual(text.characterCount, size)
        self.assertEqual(len(text.getText(0, -1)), 4096)
        self.assertEqual(len(text.getText(size - 10, size)), 10)
        word = text.getTextAtOffset(size, pyatspi.TEXT_BOUNDARY_WORD_START)
        self.assertLessEqual(len(word[0]), 4096)
        line = text.getTextAtOffset(size // 2, pyatspi.TEXT_BOUNDARY_LINE_START)
        self.assertEqual((len(line[0]), line[1]), (4096, size // 2 - (size // 2) % 4096))

    def test_extents_of_any_range_are_what_shows_and_the_program_stays_responsive(self):
        # Qt's bridge asks one rectangle per offset of the range, on the main thread: the line of
        # a 10 MB link took 6.75 s, -10^8..10^8 over 27 characters 227 s, and still 2.3 to 3.4 s
        # when each offset cost the box a comparison. The answer must come within 50 ms; the
        # bound here leaves room for a busy machine.
        app = self.start(FRONTLITE)
        self.window(app, LITE)
        window = self.desktop.wait_active(LITE)
        boxes = {a.name: a for a in self.descendants(self.window(app, LITE))
                 if a.getRoleName() == "text"}
        long_size, short = 10_000_000, b"https://example.com/sub?t=1"
        self.desktop.paste(window, LITE_ROWS[0].source, b"a" * long_size)
        self.desktop.paste(window, LITE_ROWS[1].source, short)
        # (box, its length, range, what its extent is: within what shows of the box; a sliver at
        # the box's edge, for a range scrolled out of sight (the paste left the caret at the end);
        # nothing, past the text)
        cases = (("Clash 原链接", long_size, 0, long_size, "within"),
                 ("Clash 原链接", long_size, 0, -1, "within"),
                 ("Clash 原链接", long_size, 0, 10, "sliver"),
                 ("Base64 原链接", len(short), -10**8, 10**8, "within"),
                 ("Base64 原链接", len(short), 2**31 - 2, 2**31 - 1, "nothing"))
        for name, size, start, end, expected in cases:
            with self.subTest(name=name, start=start, end=end):
                text = boxes[name].queryText()
                wait_until(lambda: text.characterCount == size, 60, f"{name} to hold its text")
                shown = boxes[name].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                began = time.monotonic()
                extents = text.getRangeExtents(start, end, pyatspi.DESKTOP_COORDS)
                took = time.monotonic() - began
                wait_until(lambda: text.characterCount == size, 60, "the program to answer again")
                free = time.monotonic() - began
                print(f"\n{name} [{start}, {end}): answered after {took * 1000:.0f} ms, "
                      f"free again after {free * 1000:.0f} ms")
                self.assertLess(free, scaled(0.5))
                left, _, width, _ = extents
                shown_left, _, shown_width, _ = shown
                if expected == "nothing":
                    self.assertLessEqual(width, 0)
                    continue
                self.assertEqual(width == 1, expected == "sliver", extents)
                self.assertGreater(width, 0)
                self.assertGreaterEqual(left, shown_left)
                self.assertLessEqual(left + width, shown_left + shown_width)

    def test_a_blocked_window_is_not_sensitive_and_no_hidden_window_is_offered(self):
        app = self.start(FRONTDUAL)
        walk = FrontdualWalk(self.desktop)
        try:
            # The greeting's only button reads Chinese like every other text.
            box = self.window(app, BOX)
            buttons = [a.name for a in self.descendants(box) if a.getRoleName() == "push button"]
            self.assertEqual(buttons, ["确定"])
            walk.greet()
            walk.open(LOCAL)
            mode = self.window(app, MODE)
            local = self.window(app, LOCAL)
            # Each named by its title, the window opened from the mode window as a dialog.
            self.assertEqual((mode.getRoleName(), local.getRoleName()), ("frame", "dialog"))
            wait_until(lambda: "sensitive" not in self.states(mode), 10, "the mode window blocked")
            self.assertNotIn("enabled", self.states(mode))
            # Every window offered has a name: the hidden owner of the local window is not one.
            self.assertEqual(sorted(w.name for w in app), sorted([MODE, LOCAL]))
            walk.close_window()
            wait_until(lambda: "sensitive" in self.states(mode), 10, "the mode window released")
        finally:
            walk.close()


if __name__ == "__main__":
    unittest.main()
