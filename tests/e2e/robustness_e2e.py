"""Both programs under conditions a short session never meets: a window closed while one of its
edit boxes shows its context menu, and memory running out in the middle of a paste or a click.
Each program runs on a session bus of its own (dbus-run-session), so its accessibility bridge
finds one as on a desktop."""
import os
import time
import unittest
from pathlib import Path

from deadlines import scaled
from desktop import DesktopTest, centre, wait_until
from sessions import FrontdualWalk
from windows import (BOX, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL, LOCAL_ROWS, MODE, ONLINE,
                     ONLINE_ROWS)

MiB = 1 << 20


def visible_windows_of(desktop, program):
    """The shown windows whose class is the program's name, e.g. "frontlite"."""
    name = os.path.basename(program)
    return desktop.run("xdotool", "search", "--onlyvisible", "--classname", f"^{name}$").split()


def start(test, program):
    """Starts `program` on a private session bus; the test's cleanup ends it if it is still
    running."""
    process = test.desktop.launch(program)
    test.addCleanup(test.desktop.kill, process)
    return process


def cpu_time(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def settle(pid, quiet=0.5, timeout=120):
    """Waits until the program has used no processor time for `quiet` seconds: a paste of tens
    of megabytes arrives in pieces, and the box takes it only once all have come."""
    deadline = time.monotonic() + timeout
    last = cpu_time(pid)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = cpu_time(pid)
        if now == last:
            return
        last = now
    raise TimeoutError("the program kept busy")


def address_space(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024
    raise RuntimeError("no VmSize")


def limit_growth(desktop, pid, margin):
    """Lets the program's address space grow by `margin` bytes from now on, and no further."""
    limit = address_space(pid) + margin
    desktop.run("prlimit", f"--pid={pid}", f"--as={limit}:{limit}")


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
                process = start(self, FRONTLITE)
                window = self.desktop.wait_active(LITE)
                open_context_menu(self.desktop, FRONTLITE, window, getattr(LITE_ROWS[row], box))
                self.desktop.request_close(window)
                self.assertEqual(process.wait(scaled(10)), 0)
                self.assertEqual(popup_menus(self.desktop, FRONTLITE), [])

    def test_frontdual_conversion_window_gives_back_the_mode_window(self):
        process = start(self, FRONTDUAL)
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
            self.assertEqual(process.wait(scaled(10)), 0)
        finally:
            walk.close()


@unittest.skipIf("ASAN_OPTIONS" in os.environ,
                 "AddressSanitizer maps its shadow memory beyond any address-space limit")
class MemoryRunsOut(DesktopTest):
    """A real paste of a long Chinese text through the X clipboard, then a click on the convert
    button, with the address space limited (prlimit) a chosen margin above what the program uses
    just before. Wherever the failure falls, the program ends through the run-time error report,
    a box captioned "错误", and with 255 once it is dismissed; which request failed and how many
    bytes the box names is checked in-process (tests/allocation_failure_test.cpp).

    A character is 3 bytes in UTF-8 and 2 in the box; every block asked for is above glibc's
    largest mapping threshold (32 MiB), so it is mapped on its own and given back when freed, and
    the address space in use is what the program holds. Reading the box holds its UTF-8 form and
    the text's copy, writing holds the link and the result box's new text (6 bytes a character):
    composing holds no more than reading, so no margin falls there."""
    CHARACTERS = 20 * MiB
    CASES = [  # (what fails, margin as bytes per character, then whether a click is needed)
        ("the paste", 0.5, False),
        ("reading the box: its UTF-8 form", 1.5, True),
        ("reading the box: the text's copy", 4.5, True),
        ("writing the result box", 7.5, True),
    ]

    def run_out(self, name, process, pid, window, row, margin, click):
        source = ("https://例子.测试/订阅?" + "例" * self.CHARACTERS).encode()
        self.desktop.set_clipboard(source)
        if not click:
            limit_growth(self.desktop, pid, int(margin * self.CHARACTERS))
        self.desktop.paste(window, row.source, source)
        if click:
            settle(pid)
            self.assertIsNone(process.poll(), "the paste ended the program")
            self.assertEqual(self.desktop.visible_windows("错误"), [], "the paste failed")
            limit_growth(self.desktop, pid, int(margin * self.CHARACTERS))
            self.desktop.click_in(window, *centre(row.button))
        wait_until(lambda: self.desktop.visible_windows("错误") or process.poll() is not None,
                   timeout=120, what="the report or the program's end")
        self.assertIsNone(process.poll(), "the program ended without a report")
        report = int(self.desktop.visible_windows("错误")[0])
        # The stop icon shows at the box's left; the screenshot also shows a person the bytes
        # the box names.
        left, top, _, height = self.desktop.geometry(report)
        self.desktop.screenshot_when(name, lambda shot: any(
            shot.pixel(x, y)[0] > 180 and max(shot.pixel(x, y)[1:]) < 80
            for x in range(left, left + 80) for y in range(top, top + height)))
        self.desktop.run("xdotool", "windowactivate", "--sync", str(report), "key", "Return")
        self.assertEqual(process.wait(scaled(30)), 255)

    def test_frontlite_ends_through_the_report(self):
        for what, margin, click in self.CASES:
            with self.subTest(what):
                process = start(self, FRONTLITE)
                window = self.desktop.wait_active(LITE)
                self.run_out(f"frontlite out of memory in {what}", process,
                             self.desktop.program_pid(process), window, LITE_ROWS[0], margin, click)

    def test_frontdual_conversion_window_ends_through_the_report(self):
        what, margin, click = self.CASES[-1]
        process = start(self, FRONTDUAL)
        walk = FrontdualWalk(self.desktop)
        try:
            walk.greet()
            window = walk.open(LOCAL)
            self.run_out(f"frontdual out of memory in {what}", process,
                         self.desktop.program_pid(process), window, LOCAL_ROWS[1], margin, click)
        finally:
            walk.close()


@unittest.skipIf("ASAN_OPTIONS" in os.environ,
                 "AddressSanitizer maps its shadow memory beyond any address-space limit")
class MemoryRunsOutAsAWindowOpens(DesktopTest):
    """The address space limited a few margins above what the program uses, then a window (the
    information box before frontdual's conversion window) or a context menu opens. Each opening
    once made the toolkit turn the program's icon into the window manager's form again (about
    360 KB), and memory running out there crashed it (139). Wherever memory runs out now, the
    program ends through the run-time error report (255), or the opening succeeds."""
    MARGINS = [0, 64 << 10, 256 << 10, MiB]

    def outcome(self, process, opened):
        """'opened', or 255 after the report was dismissed, or the exit code."""
        wait_until(lambda: process.poll() is not None or self.desktop.visible_windows("错误")
                   or opened(), timeout=60, what="the opening, the report or the end")
        if self.desktop.visible_windows("错误"):
            report = int(self.desktop.visible_windows("错误")[0])
            self.desktop.run("xdotool", "windowactivate", "--sync", str(report), "key", "Return")
            return process.wait(scaled(30))
        return "opened" if process.poll() is None else process.poll()

    def opening(self, program, prepare, open_, opened):
        """Runs `program` to where `prepare(process)` leaves it, limits its growth by each margin
        in turn and opens with `open_(window)`: each run must end well."""
        for margin in self.MARGINS:
            with self.subTest(margin=margin):
                process = self.desktop.launch(program)
                try:
                    window = prepare(process)
                    limit_growth(self.desktop, self.desktop.program_pid(process), margin)
                    open_(window)
                    self.assertIn(self.outcome(process, opened), ("opened", 255))
                finally:
                    self.desktop.kill(process)

    def test_frontdual_opening_a_window(self):
        walk = FrontdualWalk(self.desktop)
        self.addCleanup(walk.close)
        self.opening(FRONTDUAL, lambda process: walk.greet(), lambda window: walk.x.press("space"),
                     lambda: self.desktop.visible_windows(BOX))

    def test_frontlite_opening_a_context_menu(self):
        def open_menu(window):
            left, top, _, _ = self.desktop.geometry(window)
            x, y = centre(LITE_ROWS[0].source)
            self.desktop.run("xdotool", "mousemove", "--sync", str(left + x), str(top + y),
                             "click", "3")

        self.opening(FRONTLITE, lambda process: self.desktop.wait_active(LITE), open_menu,
                     lambda: popup_menus(self.desktop, FRONTLITE))

if __name__ == "__main__":
    unittest.main()
