"""What a user of an ordinary Chinese Windows desktop meets with the Windows programs, under Wine:
a paste that ends at its first line end, --help from a console, and the zip a user downloads: its
.exe files' size, descriptions and manifest, and its licence's line ends. The windows drawn in a
half-width font are headings_e2e's, memory running out robustness_e2e's.

The desktop, the Wine prefix and the programs are those of the shared harness (desktop.py)."""
import os
import subprocess
import unittest
import zipfile
from pathlib import Path

from deadlines import scaled
from desktop import WINE_PREFIX, ProgramTest
from windows import FRONTDUAL, FRONTLITE, LITE, LITE_ROWS

BUILD_DIR = Path(os.environ.get("BUILD_DIR", "build-windows"))
WINDOWS_ZIP = os.environ.get("WINDOWS_ZIP", "scripts/lib/windows-zip")
WINE_RUN = os.environ.get("WINE_RUN", "scripts/lib/wine-run")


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

    def test_the_texts_have_windows_line_ends(self):
        for text in ("LICENSE.txt", "说明.txt"):
            with self.subTest(text=text):
                content = self.zip.read(self.names[text])
                self.assertGreater(content.count(b"\r\n"), 5)
                self.assertEqual(content.count(b"\n"), content.count(b"\r\n"))


if __name__ == "__main__":
    unittest.main()
