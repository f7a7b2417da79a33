"""Both programs' Windows builds under Wine as a Windows screen reader meets them, through
Microsoft Active Accessibility: msaa_client (tests/support/msaa_client.cpp), a process of its own
as NVDA or Narrator is, walks each window with AccessibleObjectFromWindow and AccessibleChildren
and hears the focus and state events through a WinEvent hook, while the programs are driven by
keys as a blind user drives them."""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path

from desktop import WINE_PREFIX, DesktopTest, ProgramTest, wait_until
from sessions import FrontdualWalk
from windows import BOX, CONTROLS, FRONTDUAL, FRONTLITE, LITE, LOCAL, MODE, ONLINE

WINE_RUN = os.environ.get("WINE_RUN", "scripts/lib/wine-run")

MSAA_CLIENT = os.environ.get("MSAA_CLIENT", "build-windows/tests/msaa_client.exe")
PLANTED_OLEACC = os.environ.get("PLANTED_OLEACC", "build-windows/tests/planted/oleacc.dll")
ARTIFACTS = os.environ.get("ARTIFACTS", "build-windows/e2e")

# MSAA's roles and states, as oleacc.h numbers them.
STATIC, TEXT, BUTTON, RULE, ALERT = 41, 42, 43, 21, 8
UNAVAILABLE, FOCUSABLE = 0x1, 0x100000

# What a reader finds in each window, in the order it walks it (top to bottom, then left to
# right): (role, name, the control it belongs to). A rule of hyphens is a separator without a
# name; captions and headings are static texts, frontlite's terms one static text a line (of
# which only the number is written here).
TERMS = ["服务条款用户条款"] + [f"{n}." for n in range(1, 13)]


def row(heading, names, caption=True):
    source, button, result = names
    return [
        *([(STATIC, "原链接", None)] if caption else []),
        (TEXT, f"{heading} 原链接", source),
        (BUTTON, f"按钮 {heading} 转换", button),
        *([(STATIC, "转换后", None)] if caption else []),
        (TEXT, f"{heading} 转换后", result),
    ]


READ = {
    LITE: [(STATIC, "Clash", None), *row("Clash", ("编辑框1", "按钮1", "编辑框2"), False),
           (RULE, None, None),
           (STATIC, "Base64", None), *row("Base64", ("编辑框3", "按钮2", "编辑框4"), False),
           *[(STATIC, line, None) for line in TERMS]],
    MODE: [(BUTTON, "本地订阅转换", "按钮1"), (BUTTON, "在线订阅转换", "按钮2")],
    LOCAL: [(STATIC, "Clash转换", None), *row("Clash", ("编辑框1", "按钮1", "编辑框2")),
            (RULE, None, None),
            (STATIC, "Base64转换", None), *row("Base64", ("编辑框3", "按钮2", "编辑框4"))],
    ONLINE: [(STATIC, "Clash", None), *row("Clash", ("编辑框1", "按钮1", "编辑框2")),
             (RULE, None, None),
             (STATIC, "混合订阅", None), *row("混合订阅", ("混合1", "按钮2", "混合2")),
             (RULE, None, None),
             (STATIC, "冲浪板", None), *row("冲浪板", ("冲1", "按钮3", "冲2")),
             (RULE, None, None),
             # The quanx boxes are numbered against their order: 编辑框8 is the upper one.
             (STATIC, "圈X", None), *row("圈X", ("编辑框8", "按钮4", "编辑框7")),
             (RULE, None, None)],
}


def read(desktop, *request):
    """What msaa_client reads: ("read", TITLE) the window and everything under it, ("point", X,
    Y) what lies at that point of the screen."""
    output = subprocess.run(["wine", MSAA_CLIENT, *map(str, request)], env=desktop.env,
                            capture_output=True, encoding="utf-8", check=True).stdout
    return [json.loads(line) for line in output.splitlines()]


class Events:
    """Every focus and state event of every program, heard by msaa_client from before the
    program starts."""

    def __init__(self, desktop):
        self.process = subprocess.Popen([WINE_RUN, WINE_PREFIX, MSAA_CLIENT, "events"],
                                        env=desktop.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        encoding="utf-8")
        self.lines = []
        self.seen = 0  # focus reports already waited for
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # The first Wine program of a run starts the prefix's services as well.
        wait_until(lambda: "ready" in self.lines, 60, "the MSAA client to listen")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def events(self, kind, since=0):
        return [event for event in map(json.loads, [l for l in self.lines[since:] if l[:1] == "{"])
                if event["event"] == kind]

    def mark(self):
        """Where the events from now on begin, for wait_state."""
        return len(self.lines)

    def controls(self):
        """The names of the buttons and boxes the focus was reported on, in order."""
        return [event.get("name") for event in self.events("focus")
                if event.get("role") in (TEXT, BUTTON)]

    def wait_state(self, since, name, unavailable, timeout=30):
        """Waits until a change of the object named `name` to (un)available is reported after
        the mark `since`."""
        wait_until(lambda: any(event.get("name") == name and
                               bool(event.get("state", 0) & UNAVAILABLE) == unavailable
                               for event in self.events("state", since)),
                   timeout, f"{name} reported {'un' if unavailable else ''}available")

    def wait_focus(self, names, timeout=30):
        """The focus reports on buttons and boxes since the last wait, once there are as many
        as `names`."""
        start = self.seen
        try:
            wait_until(lambda: len(self.controls()) - start >= len(names), timeout,
                       f"focus events for {names}")
        finally:
            heard = self.controls()[start:]
            self.seen = len(self.controls())
        return heard

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        self.process.stdout.close()


class ScreenReaderTest(ProgramTest):
    def setUp(self):
        self.events = Events(self.desktop)
        try:
            super().setUp()
        except BaseException:
            self.events.close()
            raise

    def tearDown(self):
        self.events.close()
        super().tearDown()

    def hears(self, names):
        # A second report of the same move would come first in the next wait, and fail there.
        self.assertEqual(self.events.wait_focus(names), names)

    def check_read(self, title):
        """Every control and label of the window is found with its role and name, and every
        button or box where the window shows it."""
        window, *children = read(self.desktop, "read", title)
        self.assertEqual(window.get("name"), title)
        found = [(child.get("role"), child.get("name")) for child in children]
        expected = [(role, name) for role, name, _ in READ[title]]
        # A numbered line of the terms is known here by its number.
        found = [(role, want if name and want and want.endswith(".") and name.startswith(want)
                  else name) for (role, name), (_, want) in zip(found, expected)
                 ] + found[len(expected):]
        self.assertEqual(found, expected)
        left, top, _, _ = self.desktop.places(title)["client"]
        for child, (_, name, control) in zip(children, READ[title]):
            if control is None:
                continue
            x, y, width, height = CONTROLS[title][control]
            at, down, across, deep = child["place"]
            with self.subTest(name=name):
                self.assertTrue(at <= left + x + width // 2 < at + across, (child, control))
                self.assertTrue(down <= top + y + height // 2 < down + deep, (child, control))
        return window, children

    def assert_available(self, title, available):
        window, *children = read(self.desktop, "read", title)
        for accessible in [window, *children]:
            with self.subTest(title=title, name=accessible.get("name")):
                self.assertEqual(not accessible["state"] & UNAVAILABLE, available, accessible)
                if accessible.get("role") in (TEXT, BUTTON):
                    self.assertEqual(bool(accessible["state"] & FOCUSABLE), available,
                                     accessible)


class Frontlite(ScreenReaderTest):
    PROGRAM = FRONTLITE
    FIRST_WINDOW = LITE

    def test_every_box_button_heading_and_line_of_the_terms_is_read_with_its_name(self):
        _, children = self.check_read(LITE)
        # The first line of the terms is its heading, which shows no "&".
        self.assertTrue(children[-1]["name"].endswith("关闭窗口后框里的链接就没了"))

    def test_a_box_reads_its_content_and_the_mouse_finds_what_it_is_over(self):
        self.desktop.type("typed-first")
        _, children = self.check_read(LITE)
        self.assertEqual(children[1]["name"], "Clash 原链接")
        self.assertEqual(children[1]["value"], "typed-first")
        # The headings, boxes and buttons, the rule, and the first lines of the terms (its last
        # lines lie below the label, where the window does not draw them, but are read).
        for child in children[:11]:
            left, top, width, height = child["place"]
            with self.subTest(name=child.get("name")):
                found, = read(self.desktop, "point", left + width // 2, top + height // 2)
                self.assertEqual((found.get("role"), found.get("name")),
                                 (child["role"], child.get("name")))

    def test_a_made_link_is_heard_as_an_alert_while_the_focus_stays_on_the_button(self):
        # As on Linux: the result box's name and the news, spoken by NVDA and JAWS wherever the
        # focus is, and the same for each row.
        self.hears(["Clash 原链接"])
        for heading in ("Clash", "Base64"):
            with self.subTest(heading=heading):
                # On along the focus cycle to the row's source box (typed into) and its button.
                for name in (f"{heading} 原链接", f"按钮 {heading} 转换"):
                    for _ in range(len(READ[LITE])):
                        if self.events.controls()[-1:] == [name]:
                            break
                        self.desktop.key("Tab")
                        self.events.wait_focus(["next"])
                    if name.endswith("原链接"):
                        self.desktop.key("ctrl+a")
                        self.desktop.type(f"https://example.com/{heading}")
                self.assertEqual(self.events.controls()[-1:], [f"按钮 {heading} 转换"])
                mark = self.events.mark()
                self.desktop.key("space")
                notice = f"{heading} 转换后：已生成链接"
                wait_until(lambda: any(event.get("name") == notice
                                       for event in self.events.events("alert", mark)),
                           30, f"the alert {notice!r}")
                alerts = [(event.get("role"), event.get("name"))
                          for event in self.events.events("alert", mark)]
                self.assertEqual(alerts, [(ALERT, notice)])
                # The focus stays on the button.
                self.assertEqual(self.events.events("focus", mark), [])

    def test_ui_automation_gets_the_same_names_through_its_bridge(self):
        # Narrator reads through UI Automation, which bridges to each window's MSAA object.
        result = subprocess.run(["wine", MSAA_CLIENT, "uia", LITE], env=self.desktop.env,
                                capture_output=True, encoding="utf-8", timeout=120)
        if result.returncode == 3:
            self.skipTest("Wine has no UI Automation client here")
        names = [json.loads(line).get("name") for line in result.stdout.splitlines()]
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(names[0], LITE)
        for name in ("Clash 原链接", "按钮 Clash 转换", "Base64 转换后"):
            self.assertIn(name, names)

    def test_focus_is_reported_on_the_first_box_at_opening_and_at_every_tab(self):
        self.hears(["Clash 原链接"])
        self.desktop.key("Tab")
        self.hears(["按钮 Clash 转换"])
        self.desktop.key("Tab")
        self.hears(["Clash 转换后"])
        self.desktop.key("shift+Tab")
        self.hears(["按钮 Clash 转换"])


class Frontdual(ScreenReaderTest):
    PROGRAM = FRONTDUAL
    FIRST_WINDOW = BOX

    def setUp(self):
        super().setUp()
        self.walk = FrontdualWalk(self.desktop)
        self.addCleanup(self.walk.close)

    def open(self, title):
        """Opens a conversion window from the mode window by the focused mode button."""
        return self.walk.open(title)

    def greet(self):
        return self.walk.greet()

    def test_every_window_is_read_with_its_names_and_focus_reported_in_each(self):
        self.greet()
        self.hears(["本地订阅转换"])
        self.check_read(MODE)
        for title, button in [(LOCAL, "本地订阅转换"), (ONLINE, "在线订阅转换")]:
            with self.subTest(title=title):
                if title == ONLINE:
                    self.desktop.key("Tab")
                    self.hears([button])
                # The information box between is Wine's own, and its button not a push button
                # to Wine's standard object: it is not counted here.
                self.open(title)
                # The information box hands the activation back to the mode window as it goes,
                # which gives the focus to its button again. On Windows that comes before the new
                # window's first box; under Wine with a window manager, whose focus Wine's
                # activation waits for, it may be reported after it. The focus stays in the box.
                heard = self.events.wait_focus([button, "Clash 原链接"])
                self.assertEqual(sorted(heard), sorted([button, "Clash 原链接"]))
                self.assertEqual(self.desktop.places(title)["focus"], (1,))
                self.check_read(title)
                self.desktop.key("Tab")
                self.hears(["按钮 Clash 转换"])
                # Back on the mode window, the button that opened the window has the focus.
                self.desktop.key("Escape")
                self.desktop.wait_focused(MODE)
                self.hears([button])

    def test_a_blocked_window_and_its_controls_are_unavailable_until_it_is_released(self):
        self.greet()
        mark = self.events.mark()
        self.open(LOCAL)
        # A reader is told at once, and finds it so when it looks.
        self.events.wait_state(mark, MODE, unavailable=True)
        self.assert_available(MODE, False)
        self.assert_available(LOCAL, True)
        mark = self.events.mark()
        self.desktop.key("Escape")
        self.desktop.wait_focused(MODE)
        self.events.wait_state(mark, MODE, unavailable=False)
        self.assert_available(MODE, True)


def windows_path(path):
    """A Linux path as a Windows program under Wine names it, through drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class PlantedLibrary(DesktopTest):
    """A program unpacked from a download lies in Downloads, beside whatever else a web page has
    left there. A planted oleacc.dll (tests/support/planted_oleacc.cpp, which leaves a file when
    it is loaded) beside frontlite.exe must not be loaded when a screen reader first asks the
    program for its objects; the reader still gets them, from the system's own oleacc. Wine is
    told to prefer a DLL found on the search path to its own, as Windows always does."""

    def test_an_oleacc_dll_beside_the_exe_is_not_loaded_when_a_reader_asks(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        folder = Path(tempfile.mkdtemp(prefix="downloads-", dir=ARTIFACTS))
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(FRONTLITE, folder / "frontlite.exe")
        shutil.copy(PLANTED_OLEACC, folder / "oleacc.dll")
        trace = folder / "planted-oleacc-ran"
        program = self.desktop.launch(folder / "frontlite.exe", extra_env={
            "PLANTED_DLL_TRACE": windows_path(trace), "WINEDLLOVERRIDES":
                self.desktop.env["WINEDLLOVERRIDES"] + ";oleacc=n,b"})
        self.addCleanup(lambda: program.poll() is None and self.desktop.kill(program))
        self.desktop.wait_active(LITE)
        window, *children = read(self.desktop, "read", LITE)
        self.assertEqual(window.get("name"), LITE)
        self.assertIn("Clash 原链接", [child.get("name") for child in children])
        self.assertFalse(trace.exists(), "the planted oleacc.dll was loaded")


if __name__ == "__main__":
    unittest.main()
