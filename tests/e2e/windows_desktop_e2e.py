"""What a user of an ordinary Chinese Windows desktop meets with the Windows programs, under Wine:
the windows drawn in a half-width font (headings in the middle, rules across), a paste that ends
at its first line end, memory running out in the middle of a click or a paste, --help from a
console, and the zip a user downloads: its .exe files' size, descriptions and manifest, and its
licence's line ends.

The desktop, the Wine prefix and the programs are those of the shared harness (desktop.py)."""
import os
import re
import subprocess
import unittest
import zipfile
from pathlib import Path

import frontdual_e2e
from desktop import WINE_PREFIX, DesktopTest, ProgramTest, centre, wait_until
from windows import (BOX, CONTROLS, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL, MODE, ONLINE,
                     check_headings)

BUILD_DIR = Path(os.environ.get("BUILD_DIR", "build-windows"))
WINDOWS_ZIP = os.environ.get("WINDOWS_ZIP", "scripts/lib/windows-zip")
EDIT_LENGTHS = os.environ.get("EDIT_LENGTHS", "build-windows/tests/edit_lengths.exe")
WINE_RUN = os.environ.get("WINE_RUN", "scripts/lib/wine-run")
FAILED_CREATION_FRONTLITE = os.environ.get(
    "FAILED_CREATION_FRONTLITE", "build-windows/tests/failed_creation_frontlite.exe")

MiB = 1024 * 1024


def data_in_use(pid):
    """The process's data segment, as the limit of `prlimit --data` counts it."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmData:"):
            return int(line.split()[1]) * 1024
    raise RuntimeError("no VmData")


class HalfWidthFont(ProgramTest):
    """The windows are drawn in SimSun (in the test prefix WenQuanYi Zen Hei Mono stands in for
    it), so the headings that leading blanks move lie in the middle of each window and the rules
    of "- " reach its right edge, as on Linux (headings_e2e.py)."""
    PROGRAM = FRONTDUAL
    FIRST_WINDOW = BOX

    def check(self, title):
        left, top, width, height = self.desktop.places(title)["client"]
        shot = self.desktop.screenshot_when(
            f"windows-headings-{title}",
            lambda shot: shot.pixel(left + width // 2, top + height - 4) != (0, 0, 0))
        check_headings(self, shot, title, left, top, width)

    def test_headings_lie_near_the_middle_and_rules_reach_the_right_edge(self):
        mode = frontdual_e2e.Frontdual.greet(self)
        for title, button in ((LOCAL, "按钮1"), (ONLINE, "按钮2")):
            frontdual_e2e.Frontdual.choose(self, mode, button, title)
            self.check(title)
            self.desktop.key("Escape")
            self.desktop.wait_focused(MODE)

    def test_frontlite_separator_reaches_the_right_edge(self):
        self.desktop.kill(self.program)
        self.program = self.desktop.launch(FRONTLITE)
        self.desktop.wait_focused(LITE)
        self.check(LITE)


class PasteEndsAtTheLineEnd(ProgramTest):
    """A paste keeps what comes before the first line end, as on Linux (edit_box_test.cpp): a
    link copied with its line end composes the link alone, and the link is the same on both."""
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE

    CASES = [  # pasted, what the box then holds
        ("https://example.com/sub?a=1\r\n", "https://example.com/sub?a=1"),
        ("https://example.com/sub\n", "https://example.com/sub"),
        ("first\nsecond", "first"),
        ("first\r\nsecond\r\n", "first"),
        ("first\rsecond", "first"),
    ]

    def test_the_box_and_the_link_hold_the_first_line(self):
        row = LITE_ROWS[0]
        for pasted, held in self.CASES:
            with self.subTest(pasted=pasted):
                box, link = self.desktop.convert(self.first_window, row, pasted.encode())
                self.assertEqual(box, held)
                self.assertEqual(link, row.prefix + held + row.suffix)


class MemoryRunsOut(ProgramTest):
    """frontlite under Wine with its data segment limited (prlimit --data; Wine reserves its
    address space at start, so --as cannot limit it) a chosen margin above what it uses, with a
    source of 4 million characters. Wherever the failure falls (the copy of the box's text, on
    Wine's side or ours, its UTF-8 form, the link, the link's UTF-16 form, or the native edit
    control growing its buffer), the program ends through the run-time error report naming the
    size of the request that failed, and with 255 once it is dismissed; the result box, which held
    the link of an earlier source, is empty under the report. With room enough the click composes
    the whole link. Where a margin falls differs from run to run (Wine's own use moves), so each
    run only has to end in one of these ways, and at least one run in a report."""
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE
    SOURCE = "https://example.com/" + "a" * (4 * 1000 * 1000)
    # Margins in bytes above the data in use just before the click or the paste.
    CLICK_MARGINS = [1 * MiB, 6 * MiB, 12 * MiB, 18 * MiB]
    PASTE_MARGINS = [6 * MiB, 12 * MiB, 20 * MiB]

    @staticmethod
    def requests(text):
        """The requests made for a text of that many characters: its UTF-16 form with its zero,
        that form in a std::wstring one longer, and its UTF-8 form with its zero."""
        return {(len(text) + 1) * 2, (len(text) + 2) * 2, len(text) + 1}

    def edit_lengths(self):
        """{(left, top): length} of the window's edit boxes, once its thread answers again."""
        output = subprocess.run(["wine", EDIT_LENGTHS, LITE], env=self.desktop.env,
                                capture_output=True, text=True, check=True, timeout=180).stdout
        return {(int(left), int(top)): int(length)
                for _, left, top, length in map(str.split, output.splitlines())}

    def length(self, box):
        return self.edit_lengths()[tuple(box[:2])]

    def limit(self, margin):
        pid = self.desktop.program_pid(self.program)
        limit = data_in_use(pid) + margin
        self.desktop.run("prlimit", f"--pid={pid}", f"--data={limit}:{limit}")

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
        for number, margin in enumerate(margins):
            with self.subTest(margin=margin):
                if number:
                    self.tearDown()
                    self.setUp()
                results[margin] = run(margin)
        print(f"\nthe request that failed, by margin: {results}")
        return results

    def test_a_click_ends_in_the_report_or_composes_the_whole_link(self):
        row = LITE_ROWS[0]
        link = row.prefix + self.SOURCE + row.suffix

        def click(margin):
            # An earlier source's link in the result box, which must not survive the click.
            self.desktop.convert(self.first_window, row, b"https://example.com/earlier")
            self.desktop.paste(self.first_window, row.source, self.SOURCE.encode())
            wait_until(lambda: self.length(row.source) == len(self.SOURCE), timeout=180,
                       what="the pasted source")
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

    def test_a_paste_the_box_cannot_take_is_reported(self):
        row = LITE_ROWS[0]

        def paste(margin):
            self.desktop.set_clipboard(self.SOURCE.encode())
            self.length(row.source)
            self.limit(margin)
            self.desktop.click_in(self.first_window, *centre(row.source))
            self.desktop.key("ctrl+v")
            try:
                wait_until(lambda: self.desktop.visible_windows("错误") or
                           self.program.poll() is not None or
                           self.length(row.source) == len(self.SOURCE),
                           timeout=60, what="the report or the whole paste")
            except TimeoutError:
                # Nothing at all when Wine could not take the text from the X clipboard: the
                # box keeps what it held, as after a paste from a program that does not answer.
                self.assertEqual(self.length(row.source), 0)
                return 0
            if not self.desktop.visible_windows("错误") and self.program.poll() is None:
                return None
            size = self.reported(self.requests(self.SOURCE))
            self.dismiss()
            return size

        reports = self.for_each_margin(self.PASTE_MARGINS, paste)
        self.assertTrue([size for size in reports.values() if size], reports)


class CreationFails(DesktopTest):
    """The start window's creation fails after its procedure has seen WM_NCCREATE (a test program
    whose hook refuses WM_CREATE, as Windows does when memory runs out there): Windows sends
    WM_NCDESTROY inside CreateWindowExW. The half-made window is freed once, after the create
    call, and the program ends through the run-time error report for a start window that could
    not be opened, with 255 once it is dismissed."""

    def test_the_start_window_that_could_not_be_made_is_reported(self):
        program = self.desktop.launch(FAILED_CREATION_FRONTLITE)
        wait_until(lambda: self.desktop.visible_windows("错误") or program.poll() is not None,
                   timeout=60, what="the report or the program's end")
        self.assertIsNone(program.poll(), "the program ended without a report")
        self.assertEqual(self.desktop.places("错误")["text"],
                         "运行时出错!\n\n错误信息：载入启动窗口失败")
        self.desktop.wait_active("错误")
        self.desktop.key("Return")
        self.assertEqual(program.wait(self.desktop.END_TIMEOUT), 255)
        self.desktop.wait_windows_gone()


class CommandLine(unittest.TestCase):
    """--help and --version answer on standard output when it is redirected, as a script or a
    packager asks, and --help says nothing of X11 or Wayland on Windows."""

    def answer(self, program, option):
        environment = {**os.environ, "WINEPREFIX": WINE_PREFIX, "WINEDEBUG": "-all"}
        return subprocess.run([WINE_RUN, WINE_PREFIX, program, option], env=environment,
                              capture_output=True, timeout=120, check=False)

    def test_help_and_version(self):
        for program, name in ((FRONTLITE, "frontlite"), (FRONTDUAL, "frontdual")):
            with self.subTest(program=name):
                version = self.answer(program, "--version")
                self.assertEqual(version.returncode, 0)
                self.assertRegex(version.stdout.decode(), rf"^{name} \d+\.\d+\r?\n$")
                help_text = self.answer(program, "--help")
                self.assertEqual(help_text.returncode, 0)
                text = help_text.stdout.decode()
                self.assertTrue(text.startswith(f"Usage: {name} [--help | --version]"), text)
                self.assertIn("255 after a fatal error", text)
                self.assertNotIn("DISPLAY", text)


def file_description(exe):
    """The FileDescription of an .exe's version resource: the key in UTF-16, padded to four
    bytes, then the value up to its zero."""
    data = exe.read_bytes()
    key = "FileDescription\0".encode("utf-16-le")
    at = data.index(key) + len(key)
    at += -at % 4
    end = data.index(b"\0\0", at)
    end += (end - at) % 2
    return data[at:end].decode("utf-16-le")


def subsystem(exe):
    """(Subsystem, MajorSubsystemVersion, MinorSubsystemVersion) from an .exe's optional header,
    as `objdump -p` shows them: 2 is a Windows GUI program."""
    data = exe.read_bytes()
    header = int.from_bytes(data[0x3C:0x40], "little") + 24  # after "PE\0\0" and the file header
    field = lambda offset: int.from_bytes(data[header + offset:header + offset + 2], "little")
    return field(68), field(48), field(50)


class Package(unittest.TestCase):
    """The zip as scripts/package makes it, from the tree under test."""

    @classmethod
    def setUpClass(cls):
        made = subprocess.run([WINDOWS_ZIP, str(BUILD_DIR)], capture_output=True, text=True,
                              check=True)
        cls.zip = zipfile.ZipFile(made.stdout.strip().splitlines()[-1])
        cls.folder = BUILD_DIR / "package"
        cls.names = {Path(name).name: name for name in cls.zip.namelist()}

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()

    def test_each_exe_is_at_most_512_kib(self):
        for program in ("frontlite.exe", "frontdual.exe"):
            with self.subTest(program=program):
                size = self.zip.getinfo(self.names[program]).file_size
                print(f"\n{program}, stripped: {size / 1024:.1f} KiB")
                self.assertLessEqual(size, 512 * 1024)

    def test_each_exe_describes_itself(self):
        descriptions = {program: file_description(self.folder / self.names[program])
                        for program in ("frontlite.exe", "frontdual.exe")}
        self.assertNotEqual(descriptions["frontlite.exe"], descriptions["frontdual.exe"])
        for description in descriptions.values():
            self.assertIn("订阅转换前端", description)

    def test_each_exe_names_the_windows_versions_it_supports(self):
        # Windows 7, 8, 8.1 and 10/11, in the manifest that each .exe carries as a resource.
        for program in ("frontlite.exe", "frontdual.exe"):
            data = (self.folder / self.names[program]).read_bytes()
            for version in (b"35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                            b"4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
                            b"1f676c76-80e1-4239-95bb-83d0f6d0da78",
                            b"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):
                with self.subTest(program=program, version=version):
                    self.assertIn(b'<supportedOS Id="{' + version + b'}"/>', data)

    def test_each_exe_is_a_windows_program_of_subsystem_version_5_2(self):
        # The version Windows gives a program's frames by: from 6.0 on a fixed window's frame is
        # 37 pixels tall with 8-pixel sides on Windows 10, and each window then grows to keep its
        # content inside (windows_monitor_e2e.py); at 5.2 each keeps its own outer size there.
        for program in ("frontlite.exe", "frontdual.exe"):
            with self.subTest(program=program):
                self.assertEqual(subsystem(self.folder / self.names[program]), (2, 5, 2))

    def test_the_texts_have_windows_line_ends(self):
        for text in ("LICENSE.txt", "说明.txt"):
            with self.subTest(text=text):
                content = self.zip.read(self.names[text])
                self.assertGreater(content.count(b"\r\n"), 5)
                self.assertEqual(content.count(b"\n"), content.count(b"\r\n"))


if __name__ == "__main__":
    unittest.main()
