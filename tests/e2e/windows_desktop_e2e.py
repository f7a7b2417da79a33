"""What a user of an ordinary Chinese Windows desktop meets with the Windows programs, under Wine:
a paste that ends at its first line end, --help from a console, and the zip a user downloads: its
.exe files' size, descriptions and manifest, and its licence's line ends. The windows drawn in a
half-width font are headings_e2e's, memory running out robustness_e2e's.

The desktop, the Wine prefix and the programs are those of the shared harness (desktop.py)."""
import os
import re
import subprocess
import unittest
import zipfile
from pathlib import Path

from deadlines import scaled
from desktop import WINE_PREFIX, DesktopTest, ProgramTest, centre, wait_until
from windows import FRONTDUAL, FRONTLITE, LITE, LITE_ROWS

BUILD_DIR = Path(os.environ.get("BUILD_DIR", "build-windows"))
WINDOWS_ZIP = os.environ.get("WINDOWS_ZIP", "scripts/lib/windows-zip")
CLIPBOARD_HOLDER = os.environ.get("CLIPBOARD_HOLDER", "build-windows/tests/clipboard_holder.exe")
DRAG_SOURCE = os.environ.get("DRAG_SOURCE", "build-windows/tests/drag_source.exe")
REFUSING_CONTROLS_FRONTLITE = os.environ.get(
    "REFUSING_CONTROLS_FRONTLITE", "build-windows/tests/refusing_controls_frontlite.exe")
ARTIFACTS = Path(os.environ.get("ARTIFACTS", "build-windows/e2e"))
WINE_RUN = os.environ.get("WINE_RUN", "scripts/lib/wine-run")
FAILED_CREATION_FRONTLITE = os.environ.get(
    "FAILED_CREATION_FRONTLITE", "build-windows/tests/failed_creation_frontlite.exe")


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


class EditBoxKeys(ProgramTest):
    """Ctrl+Backspace in a box deletes the word before the caret, as in a Linux box (Qt's word
    rule: letters, digits and "_" make a word, what lies between is skipped first), and never
    puts the character Windows makes of that key, U+007F, into the box and so into the link."""
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE

    CASES = [  # typed, what the box then holds
        ("https://example.com/sub?token=abc", "https://example.com/sub?token="),
        ("https://example.com/sub/ ", "https://example.com/"),
        ("first_word", None),
    ]

    def test_ctrl_backspace_deletes_the_word_before_the_caret(self):
        row = LITE_ROWS[0]
        for typed, held in self.CASES:
            with self.subTest(typed=typed):
                self.desktop.click_in(self.first_window, *centre(row.source))
                self.desktop.key("ctrl+a", "BackSpace")
                self.desktop.type(typed)
                self.desktop.key("ctrl+BackSpace")
                self.assertEqual(self.desktop.read_box(self.first_window, row.source),
                                 None if held is None else held.encode())


class ClipboardHeldByAnotherProgram(ProgramTest):
    """A paste while another program keeps the clipboard open (a clipboard history taking its
    copy, a remote desktop passing it on) waits for it a moment, then tells the user, instead of
    doing nothing without a word; the box keeps its text."""
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE
    MESSAGE = "剪贴板正被其他程序占用，未能粘贴，请稍后再试。"

    def test_the_user_is_told_and_the_box_keeps_its_text(self):
        row = LITE_ROWS[0]
        self.desktop.set_clipboard(b"https://example.com/held")
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        said = ARTIFACTS / "clipboard-holder.out"
        with open(said, "w") as output:
            holder = subprocess.Popen(["wine", CLIPBOARD_HOLDER], env=self.desktop.env,
                                      stdin=subprocess.PIPE, stdout=output)
        self.addCleanup(holder.wait, 60)
        self.addCleanup(holder.stdin.close)
        wait_until(lambda: "held" in said.read_text(), 60, "the clipboard to be held")
        self.desktop.click_in(self.first_window, *centre(row.source))
        self.desktop.type("typed")
        self.desktop.key("ctrl+v")
        wait_until(lambda: self.desktop.places("信息：").get("text") == self.MESSAGE, 30,
                   "the message")
        self.desktop.key("Return")
        self.desktop.wait_active(LITE)
        holder.stdin.close()
        holder.wait(60)
        self.assertEqual(self.desktop.read_box(self.first_window, row.source), b"typed")


class ControlsThatFail(ProgramTest):
    """frontlite among edit boxes that fail as Windows' own can (refusing_controls_frontlite.cpp):
    a box that cannot be created is reported as such, at once; a box that refuses a text (its
    buffer cannot grow) is reported, also where the text it keeps is as long as the one refused,
    which would otherwise compose the link of the old source."""
    PROGRAM = REFUSING_CONTROLS_FRONTLITE
    FIRST_WINDOW = LITE

    def setUp(self):
        pass

    def start(self, mode):
        self.program = self.desktop.launch(self.PROGRAM, extra_env={"REFUSING_CONTROLS": mode})

    def report(self):
        wait_until(lambda: self.desktop.visible_windows("错误") or
                   self.program.poll() is not None, 60, "the report")
        return self.desktop.places("错误").get("text")

    def dismiss(self):
        self.desktop.wait_active("错误")
        self.desktop.key("Return")
        self.ended_with(255)

    def test_a_box_that_cannot_be_created_is_reported_as_such(self):
        self.start("create")
        self.assertRegex(self.report(), r"^运行时出错!\n\n错误信息：创建控件“编辑框\d”失败$")
        self.dismiss()

    def test_a_refused_paste_is_reported_though_the_text_it_replaces_is_as_long(self):
        self.start("text")
        self.first_window = self.desktop.wait_active(LITE)
        row = LITE_ROWS[0]
        accepted, refused = "https://example.com/accepted", "https://example.com/refused1"
        self.desktop.paste(self.first_window, row.source, accepted.encode())
        self.assertEqual(self.desktop.read_box(self.first_window, row.source), accepted.encode())
        self.desktop.paste(self.first_window, row.source, refused.encode())
        self.assertEqual(self.report(), "运行时出错!\n\n错误信息：分配 "
                         f"{(len(refused) + 1) * 2} 字节内存失败!")
        self.dismiss()

    def test_a_refused_link_is_reported(self):
        self.start("text")
        self.first_window = self.desktop.wait_active(LITE)
        row = LITE_ROWS[0]
        accepted, refused = "https://example.com/accepted", "https://example.com/refused1"
        _, link = self.desktop.convert(self.first_window, row, accepted.encode())
        self.assertEqual(link, row.prefix + accepted + row.suffix)
        # Typed: the box would refuse it pasted too.
        self.desktop.click_in(self.first_window, *centre(row.source))
        self.desktop.key("ctrl+a", "BackSpace")
        self.desktop.type(refused)
        self.desktop.click_in(self.first_window, *centre(row.button))
        refused_link = row.prefix + refused + row.suffix
        self.assertEqual(self.report(), "运行时出错!\n\n错误信息：分配 "
                         f"{(len(refused_link) + 1) * 2} 字节内存失败!")
        self.dismiss()


class DropFromAnotherProgram(ProgramTest):
    """A text dragged from another program (drag_source.cpp, an OLE drag as a browser makes of a
    link) and dropped on a box goes in as a paste would: its first line, at the character where
    it is dropped, and Ctrl+Z takes it out again."""
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE

    def drag(self, text, target):
        """Drags `text` from a new drag source to `target` on the screen and drops it there;
        returns the drop effect the target chose (1: copy)."""
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        said = ARTIFACTS / "drag-source.out"
        with open(said, "w") as output:
            source = subprocess.Popen(["wine", DRAG_SOURCE, text], env=self.desktop.env,
                                      stdout=output)
        self.addCleanup(lambda: source.poll() is None and (source.kill(), source.wait()))
        where = wait_until(lambda: self.desktop.places("drag source").get("client"), 60,
                           "the drag source")
        start = (where[0] + where[2] // 2, where[1] + where[3] // 2)
        self.desktop.run("xdotool", "mousemove", *map(str, start))
        self.desktop.run("xdotool", "mousedown", "1")
        wait_until(lambda: "dragging" in said.read_text(), 60, "the drag to start")
        for step in range(1, 11):
            self.desktop.run("xdotool", "mousemove",
                             *(str(a + (b - a) * step // 10) for a, b in zip(start, target)))
        self.desktop.run("xdotool", "mouseup", "1")
        effect = wait_until(lambda: re.search(r"effect (\d+)", said.read_text()), 60,
                            "the drag to end")
        source.kill()
        source.wait()
        return int(effect.group(1))

    def test_a_dropped_text_is_inserted_at_the_drop_point_and_undone_by_ctrl_z(self):
        row = LITE_ROWS[0]
        self.desktop.click_in(self.first_window, *centre(row.source))
        self.desktop.type("head:tail")
        left, top, _, _ = self.desktop.places(LITE)["client"]
        x, y, _, height = row.source
        # Between "head:" and "tail": the box's text starts a few pixels in, and each of these
        # characters is 6 pixels wide.
        between = (left + x + 4 + 5 * 6, top + y + height // 2)
        self.assertEqual(self.drag("https://example.com/dropped\r\nsecond", between), 1)
        self.assertEqual(self.desktop.read_box(self.first_window, row.source),
                         b"head:https://example.com/droppedtail")
        # Before the first character. (At the end, where the harness's marker was just typed and
        # taken off again, the edit control would undo both together.)
        first = (left + x + 3, top + y + height // 2)
        self.assertEqual(self.drag("+more", first), 1)
        self.desktop.click_in(self.first_window, *centre(row.source))
        self.desktop.key("ctrl+z")
        self.assertEqual(self.desktop.read_box(self.first_window, row.source),
                         b"head:https://example.com/droppedtail")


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
        self.assertEqual(program.wait(scaled(self.desktop.END_TIMEOUT)), 255)
        self.desktop.wait_windows_gone()


class CommandLine(unittest.TestCase):
    """--help and --version answer on standard output when it is redirected, as a script or a
    packager asks, and --help says nothing of X11 or Wayland on Windows."""

    def answer(self, program, option):
        environment = {**os.environ, "WINEPREFIX": WINE_PREFIX, "WINEDEBUG": "-all"}
        return subprocess.run([WINE_RUN, WINE_PREFIX, program, option], env=environment,
                              capture_output=True, timeout=scaled(120), check=False)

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
                self.assertIn("-1 (4294967295 read as unsigned) after", text)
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
