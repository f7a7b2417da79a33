"""Both programs' Windows builds under Wine, on an X desktop with a window manager, used as a
person uses them, with the harness and the tables of windows of the Linux tests.

Under Wine with Decorated=N (scripts/lib/wine-prefix) Wine draws the Win32 frame itself, so the
X window is the window's outer rectangle, as its size is on Windows; where the client area starts
inside it is asked of Win32 (tests/support/window_places.cpp), since Wine's frame is not Windows'.
"""
import os
import subprocess
import time
import unittest
from urllib.parse import parse_qs, urlsplit

from desktop import Desktop, centre, wait_until
from windows import (BOX, CONTROLS, LITE, LITE_ROWS, LOCAL, LOCAL_ROWS, MODE, ONLINE, ONLINE_ROWS,
                     check_front_end_picture, check_fixed_frame)

MODE_BUTTONS = CONTROLS[MODE]

WINE_RUN = os.environ.get("WINE_RUN", "scripts/lib/wine-run")
WINE_PREFIX = os.path.abspath(os.environ.get("WINE_PREFIX", "build-windows/wineprefix"))
WINDOW_PLACES = os.environ.get("WINDOW_PLACES", "build-windows/tests/window_places.exe")
FRONTLITE = os.environ.get("FRONTLITE", "build-windows/frontlite/frontlite.exe")
FRONTDUAL = os.environ.get("FRONTDUAL", "build-windows/frontdual/frontdual.exe")
OUT_OF_MEMORY_FRONTLITE = os.environ.get(
    "OUT_OF_MEMORY_FRONTLITE", "build-windows/tests/out_of_memory_frontlite.exe")

SCREEN = (1920, 1080)

# What a link must carry through unchanged: characters outside ASCII, and "&", "#", "+", "%" and
# a blank, each of which means something in a URL.
SOURCE = "https://例子.测试/订阅?名=值&x=1#top 1+1=%41"

# The keys of a link besides target and url (and a row's own last keys, in its Row), as the link
# templates set them; the rule set is a build setting, handed on by CTest.
RULESET_URL = os.environ.get(
    "RULESET_URL",
    "https://raw.githubusercontent.com/ACL4SSR/ACL4SSR/master/Clash/config/ACL4SSR_Online.ini")
LOCAL_KEYS = {"insert": ["false"]}
ONLINE_KEYS = {"insert": ["false"], "config": [RULESET_URL], "emoji": ["true"], "list": ["false"],
               "udp": ["false"], "tfo": ["false"], "expand": ["true"], "scv": ["false"],
               "fdn": ["false"], "sort": ["false"]}


def centred(width, height):
    """The outer rectangle of a window of that size centred on the test screen."""
    return ((SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2, width, height)


def query(link):
    return parse_qs(urlsplit(link).query, keep_blank_values=True)


class WineDesktop(Desktop):
    """The test desktop, with Wine's processes bound to its display: a prefix's wineserver stays
    on the first display it served, so it is ended before and after each class's desktop."""

    def __init__(self):
        super().__init__(*SCREEN)
        # Wine turns the command line into UTF-16 by the locale: in "C" a title like "订阅" would
        # not reach window_places whole.
        self.env.update(WINEPREFIX=WINE_PREFIX, WINEDEBUG="-all", LC_ALL="C.UTF-8",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.client_origins = {}

    def end_wineserver(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)

    def launch_windows(self, program):
        return self.launch([WINE_RUN, WINE_PREFIX, program])

    def places(self, title):
        """Win32's own view of the window titled `title`: {"outer": (left, top, width, height),
        "client": (left, top, width, height)} in screen pixels, "focus": (1,) when the focus is
        in it, and "text": a message box's message."""
        # Straight through wine: the programs under test have made the prefix and started its
        # server already, which wine-run would check again at a second's cost.
        output = subprocess.run(["wine", WINDOW_PLACES, title], env=self.env,
                                capture_output=True, text=True, check=True).stdout
        # The text comes last and may hold line breaks; the C runtime writes each as CR LF.
        numbers, _, text = output.replace("\r\n", "\n").partition("\ntext ")
        places = {kind: tuple(map(int, rest))
                  for kind, *rest in map(str.split, numbers.splitlines())}
        places["text"] = text.removesuffix("\n")
        return places

    def wait_focused(self, title, timeout=60):
        """Waits until the window titled `title` is active and Wine has put the focus in it."""
        window = self.wait_active(title, timeout)
        wait_until(lambda: self.places(title).get("focus") == (1,), timeout,
                   f"the focus in {title}")
        return window

    def click_in(self, window, x, y):
        """Clicks at (x, y) in the window's client area, which Win32 places inside the frame."""
        if window not in self.client_origins:
            title = self.run("xdotool", "getwindowname", str(window)).strip()
            self.client_origins[window] = self.places(title)["client"][:2]
        left, top = self.client_origins[window]
        self.click(left + x, top + y)


class WineProgramTest(unittest.TestCase):
    PROGRAM = ""
    FIRST_WINDOW = ""

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop().start()
        cls.desktop.end_wineserver()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.end_wineserver()
        cls.desktop.stop()

    def setUp(self):
        # X window ids come back in every new run: the places of the last run's are not these.
        self.desktop.client_origins.clear()
        self.program = self.desktop.launch_windows(self.PROGRAM)
        # The first start in a prefix starts Wine's own services too.
        self.first_window = self.desktop.wait_focused(self.FIRST_WINDOW, timeout=60)

    def tearDown(self):
        if self.program.poll() is None:
            self.desktop.kill(self.program)
        # A killed program's windows go with its Wine process, a moment later.
        wait_until(lambda: not self.desktop.run("xdotool", "search", "--onlyvisible",
                                                "--name", ".").split(),
                   timeout=20, what="the windows of the last run to go")

    def ended_with(self, code):
        # Wine takes a second or two to end a process after its last window has gone.
        self.assertEqual(self.program.wait(20), code)

    def read(self, window, place, timeout=30):
        text = self.desktop.read_box(window, place, timeout)
        return None if text is None else text.decode()

    def check_rows(self, window, rows, keys, source):
        """Composes in each row in turn; each click fills its own result box and leaves the
        other rows as they were: earlier rows keep their links, later ones stay empty."""
        links = []
        for number, row in enumerate(rows):
            with self.subTest(row=number):
                held, link = self.desktop.convert(window, row, source.encode())
                links.append(link)
                self.assertEqual(held, source)
                row.check_link(self, link, source)
                # The target of the prefix, the url exactly as pasted, and the template's own
                # keys after it.
                expected = {**query(row.prefix), "url": [source], **keys,
                            **parse_qs(row.suffix)}
                self.assertEqual(query(link), expected)
                for before, earlier in zip(links, rows):
                    self.assertEqual(self.read(window, earlier.result), before)
                for later in rows[number + 1:]:
                    self.assertIsNone(self.read(window, later.result, timeout=1))


class Frontlite(WineProgramTest):
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE

    def test_opens_centred_at_its_outer_size_with_minimise_and_close_only(self):
        self.assertEqual(self.desktop.geometry(self.first_window), centred(325, 530))
        self.assertEqual(self.desktop.places(LITE)["outer"], centred(325, 530))
        check_fixed_frame(self, self.desktop, self.first_window, LITE)

    def test_shows_the_program_icon_in_its_title_bar_and_task_switcher(self):
        # Wine hands the window manager the window class's two icons, drawn for 16 and 32 pixels
        # from the .exe's icon; Windows picks them the same way for the title bar and Alt+Tab.
        sizes = self.desktop.icon_sizes(self.first_window)
        for size in [16, 32]:
            self.assertIn((size, size), sizes)

    def test_focus_starts_in_the_clash_source_and_enter_composes_nothing(self):
        # Typed, not pasted: xdotool types only what the keyboard map holds, under Wine ASCII.
        self.desktop.type("typed-first")
        self.desktop.key("Return", "KP_Enter")
        self.desktop.type("-still-here")
        self.assertEqual(self.desktop.copy_focused_box(), b"typed-first-still-here")
        self.assertIsNone(self.read(self.first_window, LITE_ROWS[0].result, timeout=1))

    def test_tab_and_shift_tab_follow_the_focus_cycle_not_the_screen(self):
        clash, base64 = LITE_ROWS
        # From the Clash source: its button, its result, the Base64 source, the Base64 result
        # (above the Base64 button on the screen, but stored after it), the Base64 button, and
        # round to the Clash source, where Tab selects what was typed, so "e" replaces "a".
        self.desktop.type("a")
        self.desktop.key("Tab", "Tab")
        self.desktop.type("b")
        self.desktop.key("Tab")
        self.desktop.type("c")
        self.desktop.key("Tab")
        self.desktop.type("d")
        self.desktop.key("Tab", "space", "Tab")
        self.desktop.type("e")
        self.desktop.key("shift+Tab", "shift+Tab")
        self.desktop.type("f")
        window = self.first_window
        self.assertEqual(self.read(window, clash.source), "e")
        self.assertEqual(self.read(window, clash.result), "b")
        self.assertEqual(self.read(window, base64.source), "c")
        self.assertEqual(self.read(window, base64.result), "f")

    def test_arrow_keys_leave_the_focus_on_its_button(self):
        # A dialog would move the focus between buttons with the arrows; these windows do not.
        clash = LITE_ROWS[0]
        self.desktop.key("Tab", "Down", "Right", "Up", "Left", "space")
        self.assertEqual(self.read(self.first_window, clash.result), clash.prefix + clash.suffix)

    def test_each_row_composes_into_its_own_result_box_only(self):
        self.check_rows(self.first_window, LITE_ROWS, LOCAL_KEYS, SOURCE)

    def test_a_ten_megabyte_link_survives_a_click_whole(self):
        row = LITE_ROWS[0]
        source = "https://example.com/" + "a" * (10 * 1024 * 1024)
        self.desktop.paste(self.first_window, row.source, source.encode())
        self.desktop.click_in(self.first_window, *centre(row.button))
        link = self.read(self.first_window, row.result, timeout=120)
        self.assertEqual(link, row.prefix + source + row.suffix)

    def test_the_picture_is_tiled_behind_the_labels(self):
        left, top, width, height = self.desktop.places(LITE)["client"]
        shot = self.desktop.screenshot_when(
            "windows-frontlite", lambda shot: min(shot.pixel(left + 1, top + 1)) > 230)
        check_front_end_picture(self, shot, left, top)

    def test_a_screen_of_192_dots_per_inch_doubles_every_pixel(self):
        self.desktop.kill(self.program)
        # Wine's system density is the prefix's LogPixels, read when its server starts.
        density = ["HKCU\\Control Panel\\Desktop", "/v", "LogPixels"]
        self.desktop.end_wineserver()
        self.desktop.run("wine", "reg", "add", *density, "/t", "REG_DWORD", "/d", "192", "/f")
        try:
            self.desktop.run("wineserver", "-w")
            self.program = self.desktop.launch_windows(self.PROGRAM)
            window = self.desktop.wait_focused(LITE)
            self.assertEqual(self.desktop.geometry(window), centred(650, 1060))
            left, top, _, _ = self.desktop.places(LITE)["client"]
            shot = self.desktop.screenshot_when(
                "windows-frontlite-192dpi", lambda shot: min(shot.pixel(left + 2, top + 2)) > 230)
            # A dot of the first tile and the same dot one tile (139 pixels, now 278) further.
            for x, y in [(36, 65), (36 + 139, 65)]:
                self.assertLess(max(shot.pixel(left + 2 * x, top + 2 * y)), 60, (x, y))
            self.desktop.key("Escape")
            self.ended_with(0)
        finally:
            self.desktop.end_wineserver()
            self.desktop.run("wine", "reg", "delete", *density, "/f")
            self.desktop.run("wineserver", "-w")

    def test_esc_ends_the_program_with_zero(self):
        self.desktop.key("Escape")
        self.ended_with(0)

    def test_close_request_ends_the_program_with_zero(self):
        self.desktop.request_close(self.first_window)
        self.ended_with(0)


class OutOfMemory(WineProgramTest):
    """frontlite whose nothrow array requests above 1 MiB fail (out_of_memory_frontlite.cpp)."""
    PROGRAM = OUT_OF_MEMORY_FRONTLITE
    FIRST_WINDOW = LITE

    def test_the_report_names_the_byte_count_and_the_process_ends_with_minus_one(self):
        row = LITE_ROWS[0]
        source = "https://example.com/" + "a" * (2 << 20)
        self.desktop.paste(self.first_window, row.source, source.encode())
        self.desktop.click_in(self.first_window, *centre(row.button))
        self.desktop.wait_focused("错误", timeout=60)
        # Reading the box's text asks for its length in bytes and one more for the zero.
        report = f"运行时出错!\n\n错误信息：分配 {len(source) + 1} 字节内存失败!"
        self.assertEqual(self.desktop.places("错误")["text"], report)
        self.desktop.key("Return")
        # -1 arrives through wine as 255.
        self.ended_with(255)


class Frontdual(WineProgramTest):
    PROGRAM = FRONTDUAL
    FIRST_WINDOW = BOX

    WINDOWS = [  # title, outer size, mode button, rows, the keys that every row's links hold
        (LOCAL, (322, 346), "按钮1", LOCAL_ROWS, LOCAL_KEYS),
        (ONLINE, (352, 655), "按钮2", ONLINE_ROWS, ONLINE_KEYS),
    ]

    def greet(self):
        self.desktop.key("Return")
        return self.desktop.wait_focused(MODE)

    def choose(self, mode, button, title):
        self.desktop.click_in(mode, *centre(MODE_BUTTONS[button]))
        self.desktop.wait_focused(BOX)
        self.desktop.key("Return")
        return self.desktop.wait_focused(title)

    def test_greets_alone_then_shows_the_mode_window_centred_with_focus_on_the_local_button(self):
        self.assertEqual(self.desktop.visible_windows(MODE), [])
        mode = self.greet()
        self.assertEqual(self.desktop.geometry(mode), centred(260, 204))
        # Space clicks the focused button: the local choice.
        self.desktop.key("space")
        self.desktop.wait_focused(BOX)
        self.desktop.key("Return")
        self.desktop.wait_focused(LOCAL)

    def test_each_conversion_window_is_modal_without_a_taskbar_button(self):
        mode = self.greet()
        for title, size, button, _, _ in self.WINDOWS:
            with self.subTest(title=title):
                window = self.choose(mode, button, title)
                self.assertEqual(self.desktop.geometry(window), centred(*size))
                # Windows gives a window owned by another no taskbar button; Wine tells the
                # window manager so by this state (and makes it transient for the hidden owner).
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR",
                              self.desktop.prop(window, "_NET_WM_STATE"))
                self.assertNotIn("SKIP_TASKBAR", self.desktop.prop(mode, "_NET_WM_STATE"))
                # The mode window refuses a close request while it is blocked. Wine asks the
                # program, as Windows does, only for a window not disabled by EnableWindow.
                self.desktop.request_close(mode)
                time.sleep(1)
                self.assertEqual(self.desktop.visible_windows(MODE), [str(mode)])
                self.assertIsNone(self.program.poll())
                self.desktop.key("Escape")
                self.assertEqual(self.desktop.wait_focused(MODE), mode)
                self.assertIsNone(self.program.poll())

    def test_every_row_composes_into_its_own_result_box_only(self):
        mode = self.greet()
        for title, _, button, rows, keys in self.WINDOWS:
            with self.subTest(title=title):
                window = self.choose(mode, button, title)
                self.check_rows(window, rows, keys, SOURCE)
                self.desktop.key("Escape")
                self.desktop.wait_focused(MODE)

    def test_a_reopened_window_is_empty(self):
        mode = self.greet()
        row = LOCAL_ROWS[0]
        window = self.choose(mode, "按钮1", LOCAL)
        self.desktop.convert(window, row, b"https://example.com/sub")
        self.desktop.key("Escape")
        self.desktop.wait_focused(MODE)
        window = self.choose(mode, "按钮1", LOCAL)
        self.assertIsNone(self.read(window, row.source, timeout=1))
        self.assertIsNone(self.read(window, row.result, timeout=1))

    def test_esc_on_the_mode_window_ends_the_program_with_zero(self):
        self.greet()
        self.desktop.key("Escape")
        self.ended_with(0)

    def test_close_request_to_the_mode_window_ends_the_program_with_zero(self):
        mode = self.greet()
        self.desktop.request_close(mode)
        self.ended_with(0)


if __name__ == "__main__":
    unittest.main()
