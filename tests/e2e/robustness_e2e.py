"""Both programs under conditions a short session never meets: a window closed while one of its
edit boxes shows its context menu (whose loop, under Wine, runs inside the window's own), and
memory running out in the middle of a paste or a click, the Qt programs on X11 and the Windows
programs under Wine (E2E_DESKTOP), and, under Wine, messages that another program sends as no user
would. Each program runs on a session bus of its own (dbus-run-session), so its accessibility
bridge finds one as on a desktop."""
import os
import re
import subprocess
import tempfile
import unittest

from deadlines import scaled
from desktop import DesktopTest, ProgramTest, centre, only_on, wait_until
from processes import MiB, limit_growth, start
from sessions import (FrontdualWalk, handled_so_far, open_context_menu, popup_menus, right_click,
                      visible_windows_of)
from windows import (BOX, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL, LOCAL_ROWS, MODE, ONLINE,
                     ONLINE_ROWS)


FORGED_MESSAGE = os.environ.get("FORGED_MESSAGE", "build-windows/tests/forged_message.exe")
CLIPBOARD_HOLDER = os.environ.get("CLIPBOARD_HOLDER", "build-windows/tests/clipboard_holder.exe")


def forged(desktop, *arguments):
    """What forged_message says of the message it sent (tests/support)."""
    # Into a file: a process that Wine starts on the way may hold a pipe open (desktop.py).
    with tempfile.TemporaryFile() as output:
        subprocess.run(["wine", FORGED_MESSAGE, *arguments], env=desktop.env, stdout=output,
                       stderr=subprocess.DEVNULL, check=True, timeout=scaled(180))
        output.seek(0)
        return output.read().decode().strip()


@only_on("wine")
class MessagesFromAnotherProgram(ProgramTest):
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE

    def test_a_text_of_millions_sent_to_a_box_leaves_the_program_running(self):
        # GetMessage failed on it under Wine, and the program took that for a quit: it vanished
        # with the exit code an earlier message had left.
        said = forged(self.desktop, "settext", LITE, str(4 * 1000 * 1000))
        self.assertTrue(said.startswith("answered") or said == "unanswered", said)
        self.desktop.edit_lengths(LITE)  # the window's thread answers again
        self.assertIsNone(self.program.poll(), said)
        self.desktop.key("Escape")
        self.ended_with(0)


@only_on("wine")
class ForgedClickOnABlockedWindow(DesktopTest):
    def test_a_blocked_windows_button_clicked_by_another_program_does_nothing(self):
        # The online window opened over the local one once, and closing both left the mode
        # window blocked for good: no Esc, no Alt+F4, no close request, the process killed.
        process = start(self, FRONTDUAL)
        walk = FrontdualWalk(self.desktop)
        try:
            mode = walk.greet()
            walk.choose(mode, "按钮1", LOCAL)
            said = forged(self.desktop, "click", MODE, "在线订阅转换")
            # Sent, not posted: it has returned once the click is handled, where a confirmation
            # box would still be open.
            self.assertTrue(said.startswith("answered"), said)
            self.assertEqual(self.desktop.visible_windows("信息："), [])
            self.assertEqual(self.desktop.visible_windows(ONLINE), [])
            self.desktop.key("Escape")
            self.desktop.wait_active(MODE)
            self.desktop.request_close(mode)
            self.assertEqual(process.wait(scaled(self.desktop.END_TIMEOUT)), 0)
        finally:
            walk.close()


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
                self.desktop.wait_windows_gone()
                self.assertEqual(popup_menus(self.desktop, FRONTLITE), [])

    def test_frontdual_conversion_window_gives_back_the_mode_window(self):
        process = start(self, FRONTDUAL)
        walk = FrontdualWalk(self.desktop)
        try:
            mode = walk.greet()
            for title, rows in ((LOCAL, LOCAL_ROWS), (ONLINE, ONLINE_ROWS)):
                with self.subTest(title):
                    window = walk.open(title)
                    open_context_menu(self.desktop, FRONTDUAL, window, rows[-1].result)
                    self.desktop.request_close(window)
                    self.assertEqual(walk.wait_active(MODE), mode)
                    self.assertIsNone(process.poll(), "the program ended")
                    self.assertEqual(popup_menus(self.desktop, FRONTDUAL), [])
                    self.assertEqual(self.desktop.visible_windows(title), [])
                    # Usable: the same button opens a new window of that kind, and Esc closes it.
                    walk.open(title)
                    walk.close_window()
                    walk.press("Tab")

            # The mode window under an open conversion window refuses a close request, menu or
            # not; once the conversion window is gone, the same request ends the program.
            mode = walk.wait_active(MODE)
            window = walk.open(LOCAL)
            open_context_menu(self.desktop, FRONTDUAL, window, LOCAL_ROWS[0].source)
            self.desktop.request_close(mode)
            self.desktop.request_close(window)
            walk.wait_active(MODE)
            self.assertIsNone(process.poll(), "the program ended")
            # Usable: the local window opens again, and its close request ends nothing but it.
            window = walk.choose(mode, "按钮1", LOCAL)
            self.desktop.request_close(window)
            walk.wait_active(MODE)
            self.assertIsNone(process.poll(), "the program ended")
            self.desktop.request_close(mode)
            self.assertEqual(process.wait(scaled(10)), 0)
            self.desktop.wait_windows_gone()
        finally:
            walk.close()


@unittest.skipIf("ASAN_OPTIONS" in os.environ,
                 "AddressSanitizer maps its shadow memory beyond any address-space limit")
class MemoryRunsOut(DesktopTest):
    """On X11: a real paste of a long Chinese text through the X clipboard, then a click on the
    convert button, with the address space limited (prlimit) a chosen margin above what the
    program uses just before. Wherever the failure falls, the program ends through the run-time
    error report, a box captioned "错误", and with 255 once it is dismissed; which request failed
    and how many bytes the box names is checked in-process (tests/allocation_failure_test.cpp).

    A character is 3 bytes in UTF-8 and 2 in the box; every block asked for is above glibc's
    largest mapping threshold (32 MiB), so it is mapped on its own and given back when freed, and
    the address space in use is what the program holds. Reading the box holds its UTF-8 form and
    the text's copy, writing holds the link and the result box's new text (6 bytes a character):
    composing holds no more than reading, so no margin falls there.

    Under Wine: frontlite with its data segment limited (prlimit --data; Wine reserves its
    address space at start, so --as cannot limit it) a chosen margin above what it uses, with a
    source of 4 million characters. Wherever the failure falls (the copy of the box's text, on
    Wine's side or ours, its UTF-8 form, the link, the link's UTF-16 form, or the native edit
    control growing its buffer), the program ends through the run-time error report naming the
    size of the request that failed, and with 255 once it is dismissed; the result box, which held
    the link of an earlier source, is empty under the report. With room enough the click composes
    the whole link. Where a margin falls differs from run to run (Wine's own use moves), so each
    run only has to end in one of these ways, and at least one run in a report."""
    CHARACTERS = 20 * MiB
    CASES = [  # (what fails, margin as bytes per character, then whether a click is needed)
        ("the paste", 0.5, False),
        ("reading the box: its UTF-8 form", 1.5, True),
        ("reading the box: the text's copy", 4.5, True),
        ("writing the result box", 7.5, True),
    ]

    def run_out(self, name, program, process, pid, window, row, margin, click):
        source = ("https://例子.测试/订阅?" + "例" * self.CHARACTERS).encode()
        self.desktop.set_clipboard(source)
        if not click:
            limit_growth(self.desktop, pid, int(margin * self.CHARACTERS))
        self.desktop.paste(window, row.source, source)
        if click:
            handled_so_far(self.desktop, program, window, row.source)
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


    @only_on("x11")
    def test_frontlite_ends_through_the_report(self):
        for what, margin, click in self.CASES:
            with self.subTest(what):
                process = start(self, FRONTLITE)
                window = self.desktop.wait_active(LITE)
                self.run_out(f"frontlite out of memory in {what}", FRONTLITE, process,
                             self.desktop.program_pid(process), window, LITE_ROWS[0], margin, click)

    @only_on("x11")
    def test_frontdual_conversion_window_ends_through_the_report(self):
        what, margin, click = self.CASES[-1]
        process = start(self, FRONTDUAL)
        walk = FrontdualWalk(self.desktop)
        try:
            walk.greet()
            window = walk.open(LOCAL)
            self.run_out(f"frontdual out of memory in {what}", FRONTDUAL, process,
                         self.desktop.program_pid(process), window, LOCAL_ROWS[1], margin, click)
        finally:
            walk.close()

    SOURCE = "https://example.com/" + "a" * (4 * 1000 * 1000)
    # Margins in bytes above the data in use just before the click or the paste.
    CLICK_MARGINS = [1 * MiB, 6 * MiB, 12 * MiB, 18 * MiB]
    PASTE_MARGINS = [6 * MiB, 12 * MiB, 20 * MiB]

    @staticmethod
    def requests(text):
        """The requests made for a text of that many characters: its UTF-16 form with its zero,
        that form in a std::wstring one longer, and its UTF-8 form with its zero."""
        return {(len(text) + 1) * 2, (len(text) + 2) * 2, len(text) + 1}

    def length(self, box):
        return self.desktop.edit_lengths(LITE)[tuple(box[:2])]

    def launch_frontlite(self):
        self.program = start(self, FRONTLITE)
        self.first_window = self.desktop.wait_active(LITE)

    def ended_with(self, code):
        """The program ends with `code`, its windows gone."""
        self.assertEqual(self.program.wait(scaled(self.desktop.END_TIMEOUT)), code)
        self.desktop.wait_windows_gone()

    def limit(self, margin):
        limit_growth(self.desktop, self.desktop.program_pid(self.program), margin, "data")

    def reported(self, expected):
        """The size that the report names, after checking its text; the report is dismissed and
        the program must end with 255."""
        wait_until(lambda: self.desktop.visible_windows("错误") or self.program.poll() is not None,
                   timeout=60, what="the report or the program's end")
        self.assertIsNone(self.program.poll(), "the program ended without a report")
        text = self.desktop.places("错误")["text"]
        match = re.fullmatch(r"运行时出错!\n\n错误信息：分配 (\d+) 字节内存失败!", text)
        self.assertIsNotNone(match, text)
        self.assertIn(int(match.group(1)), expected)
        return int(match.group(1))

    def clipboard_opened_elsewhere(self):
        """What clipboard_holder says, which opens the clipboard and lets go of it at once:
        "held", or nothing where another program keeps it open."""
        with tempfile.TemporaryFile() as output:
            holder = subprocess.Popen(["wine", CLIPBOARD_HOLDER], env=self.desktop.env,
                                      stdin=subprocess.PIPE, stdout=output,
                                      stderr=subprocess.DEVNULL)
            holder.stdin.close()
            holder.wait(scaled(60))
            output.seek(0)
            return output.read().decode().strip()

    def dismiss(self):
        self.desktop.key("Return")
        self.ended_with(255)

    def result_box_is_blank(self, row):
        """Whether the result box shows no text, in a screenshot: no dark pixel inside it."""
        left, top, _, _ = self.desktop.places(LITE)["client"]
        x0, y0, width, height = row.result
        shot = self.desktop.screenshot("windows-out-of-memory-result")
        return all(max(shot.pixel(left + x, top + y)) > 150
                   for x in range(x0 + 4, x0 + width - 4) for y in range(y0 + 4, y0 + height - 4))

    def for_each_margin(self, margins, run):
        """Runs `run(margin)` on a fresh start of the program for each margin; returns
        {margin: what it returned}."""
        results = {}
        for margin in margins:
            with self.subTest(margin=margin):
                self.launch_frontlite()
                try:
                    results[margin] = run(margin)
                finally:
                    self.desktop.kill(self.program)
        print(f"\nthe request that failed, by margin: {results}")
        return results

    @only_on("wine")
    def test_a_click_ends_in_the_report_or_composes_the_whole_link(self):
        row = LITE_ROWS[0]
        link = row.prefix + self.SOURCE + row.suffix

        def click(margin):
            # An earlier source's link in the result box, which must not survive the click.
            self.desktop.convert(self.first_window, row, b"https://example.com/earlier")
            # Pasted again if Wine's bridge from the X clipboard brought nothing (paste_whole).
            self.desktop.paste_whole(self.first_window, LITE, row.source, self.SOURCE)
            self.limit(margin)
            self.desktop.click_in(self.first_window, *centre(row.button))
            wait_until(lambda: self.desktop.visible_windows("错误") or
                       self.program.poll() is not None or self.length(row.result) == len(link),
                       timeout=180, what="the report or the whole link")
            if not self.desktop.visible_windows("错误") and self.program.poll() is None:
                return None
            size = self.reported(self.requests(self.SOURCE) | self.requests(link))
            self.assertEqual(self.length(row.result), 0)
            self.assertTrue(self.result_box_is_blank(row), "the earlier link is shown")
            self.dismiss()
            return size

        reports = self.for_each_margin(self.CLICK_MARGINS, click)
        self.assertTrue([size for size in reports.values() if size], reports)

    @only_on("wine")
    def test_a_paste_the_box_cannot_take_is_reported(self):
        row = LITE_ROWS[0]

        def paste(margin):
            self.desktop.set_clipboard(self.SOURCE.encode())
            self.length(row.source)
            self.limit(margin)
            self.desktop.click_in(self.first_window, *centre(row.source))
            # A key typed after the paste reaches the box once the paste is done: alone in the
            # box, it shows that the paste brought nothing, without waiting out a deadline.
            self.desktop.key("ctrl+v", "z")
            wait_until(lambda: self.desktop.visible_windows("错误") or
                       self.program.poll() is not None or
                       self.length(row.source) in (len(self.SOURCE), len(self.SOURCE) + 1, 1),
                       timeout=180, what="the report, the whole paste, or the key after it")
            if (not self.desktop.visible_windows("错误") and self.program.poll() is None and
                    self.length(row.source) == 1):
                # Nothing at all when Wine could not take the text from the X clipboard: the
                # box keeps what it held, as after a paste from a program that does not answer.
                return 0
            if not self.desktop.visible_windows("错误") and self.program.poll() is None:
                return None
            size = self.reported(self.requests(self.SOURCE))
            # The clipboard was closed before the report showed: another program opens it.
            self.assertEqual(self.clipboard_opened_elsewhere(), "held")
            self.dismiss()
            return size

        reports = self.for_each_margin(self.PASTE_MARGINS, paste)
        self.assertTrue([size for size in reports.values() if size], reports)


@unittest.skipIf("ASAN_OPTIONS" in os.environ,
                 "AddressSanitizer maps its shadow memory beyond any address-space limit")
@only_on("x11")
class MemoryRunsOutAsAWindowOpens(DesktopTest):
    """The address space limited a few margins above what the program uses, then a window (the
    information box before frontdual's conversion window) or a context menu opens. Each opening
    once made the toolkit turn the program's icon into the window manager's form again (about
    360 KB), and memory running out there crashed it (139). Wherever memory runs out now, the
    program ends through the run-time error report (255), or the opening succeeds.

    The limit is set only once the window has been painted: a window is active before the
    toolkit paints it, and its first paint reads every font the machine has into the toolkit's
    font database (QFontconfigDatabase::populateFontDatabase), which copies into strings whose
    allocation it never checks (SIGSEGV in memcpy under QFontDatabasePrivate::family). With a
    few more fonts installed that start outlasted the window's activation, and the limit meant
    for the opening struck the program's start inside the toolkit instead."""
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
                    # Two round trips through the program's event loop: the first answer may
                    # come in the pass that delivers the window's first expose, whose paint ends
                    # before the next pass answers the second.
                    self.desktop.settle(window)
                    self.desktop.settle(window)
                    limit_growth(self.desktop, self.desktop.program_pid(process), margin)
                    open_(window)
                    self.assertIn(self.outcome(process, opened), ("opened", 255))
                finally:
                    self.desktop.kill(process)

    def box_shown(self):
        """Whether the information box shows, under the title a window manager shows: its
        _NET_WM_NAME. With memory this short the toolkit may write the older WM_NAME, which
        xdotool's search reads, as "???"."""
        return any(f'= "{BOX}"' in self.desktop.prop(window, "_NET_WM_NAME")
                   for window in visible_windows_of(self.desktop, FRONTDUAL))

    def test_frontdual_opening_a_window(self):
        walk = FrontdualWalk(self.desktop)
        self.addCleanup(walk.close)
        self.opening(FRONTDUAL, lambda process: walk.greet(), lambda window: walk.press("space"),
                     self.box_shown)

    def test_frontlite_opening_a_context_menu(self):
        def open_menu(window):
            right_click(self.desktop, window, LITE_ROWS[0].source)

        self.opening(FRONTLITE, lambda process: self.desktop.wait_active(LITE), open_menu,
                     lambda: popup_menus(self.desktop, FRONTLITE))

if __name__ == "__main__":
    unittest.main()
