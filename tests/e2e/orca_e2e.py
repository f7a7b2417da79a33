"""Both programs heard through Debian's Orca screen reader, as a blind user meets them: Orca runs
on the test's private session bus and accessibility bus, with no speech server and no braille,
so what it would speak goes only to its debug log. The programs join the same buses and are
driven with keys; after each key the test waits until Orca has spoken what that key must bring,
step by step from a table per window.

What this shows that reading the accessibility bus does not: Orca drops a focus event it takes
for a duplicate, joins the selection of another box into its Where Am I, reads a box's label
instead of its name, and prefers what it was told first."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from deadlines import scaled
from desktop import AccessibilityBuses, Desktop, centre, wait_until
from windows import (BOX, FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL, LOCAL_PREFIX, MODE,
                     ONLINE)


# Loaded by Orca from its settings directory as it starts: no speech server (Orca then logs what
# it would say and says nothing), no braille display to look for, and a log written line by
# line, so the test reads each utterance as it is made.
CUSTOMIZATIONS = """\
import orca.debug
import orca.settings
orca.settings.speechFactoryModules = []
orca.settings.speechServerFactory = None
orca.settings.enableBraille = False
orca.debug.debugFile.reconfigure(line_buffering=True)
"""

UTTERANCE = " - SPEECH OUTPUT: '"
# Orca's title command in its desktop layout: says which window the user is in.
TITLE = "Insert+KP_Enter"
# The most characters of a box that one answer to a screen reader carries.
ANSWERED_TEXT_LIMIT = 4096


def link(target, source):
    return LOCAL_PREFIX.format(target) + source + "&insert=false"


class Orca:
    """Orca with its own settings directory and debug log, on the accessibility bus of the
    session bus at `env["DBUS_SESSION_BUS_ADDRESS"]`."""

    def __init__(self, env):
        self.home = Path(tempfile.mkdtemp(prefix="orca-"))
        settings = self.home / "orca"
        settings.mkdir()
        (settings / "orca-customizations.py").write_text(CUSTOMIZATIONS)
        self.log = self.home / "debug.out"
        self.env = {**env, "HOME": str(self.home), "XDG_DATA_HOME": str(self.home),
                    "XDG_CONFIG_HOME": str(self.home), "XDG_CACHE_HOME": str(self.home)}
        self.process = subprocess.Popen(
            ["orca", "-u", str(settings), "--debug-file", str(self.log)], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Its first words, "Screen reader on.", once it listens.
        try:
            wait_until(lambda: self.process.poll() is not None or self.utterances(),
                       120, "Orca to start")
        except TimeoutError:
            self.stop()
            raise
        if self.process.poll() is not None:
            raise RuntimeError(f"Orca ended at once ({self.process.returncode}); another Orca "
                               "of this user stops it from starting")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def utterances(self):
        """Everything spoken so far, one string per utterance (a line of a multi-line text is
        kept with it)."""
        if not self.log.exists():
            return []
        spoken = []
        unfinished = False  # an utterance ends with the voice it is spoken in, "{…}"
        for line in self.log.read_text(errors="replace").splitlines():
            if UTTERANCE in line:
                spoken.append(line.split(UTTERANCE, 1)[1])
            elif unfinished:
                spoken[-1] += "\n" + line.strip()
            else:
                continue
            unfinished = not line.rstrip().endswith("}")
        return spoken


def other_orca():
    """The pid of an Orca this user already runs, or None: Orca ends at once beside another of
    the same user, whichever buses each is on."""
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True,
                           text=True, check=False).stdout.split()
    return int(found[0]) if found else None


class HeardThroughOrca(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Said at once rather than after every test has waited for an Orca that cannot start.
        running = other_orca()
        if running:
            raise RuntimeError(f"another Orca of this user runs (pid {running}); Orca will not "
                               "start beside it, so this suite cannot run until it ends")
        cls.desktop = Desktop().start()
        try:
            cls.buses = AccessibilityBuses().start(cls.desktop.env)
            try:
                cls.orca = Orca(cls.desktop.env)
            except BaseException:
                cls.buses.stop()
                raise
        except BaseException:
            # Nothing of the suite may outlive it: a bus or an X server left running holds
            # CTest's pipe open until the test's time limit.
            cls.desktop.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.orca.stop()
        cls.buses.stop()
        cls.desktop.stop()

    def tearDown(self):
        if self.program.poll() is None:
            self.desktop.kill(self.program)

    def start(self, program, first_window):
        """Starts `program` on the test's buses, as under a desktop where Orca runs: the program
        turns accessibility on because Orca says it listens."""
        self.program = self.desktop.launch(program, session_bus=False)
        self.desktop.wait_active(first_window, 30)

    def walk(self, steps):
        """Presses each step's keys (or types its text, for a step "type:…") and waits until
        Orca has said every expected fragment, in order, in what it spoke since; none of the
        step's absent fragments may be in it."""
        for step in steps:
            keys, expected = step[0], step[1]
            absent = step[2] if len(step) > 2 else []
            with self.subTest(keys=keys):
                before = len(self.orca.utterances())
                if keys.startswith("type:"):
                    self.desktop.type(keys[len("type:"):])
                else:
                    self.desktop.key(*keys.split())

                def heard():
                    spoken = " ".join(self.orca.utterances()[before:])
                    at = 0
                    for fragment in expected:
                        at = spoken.find(fragment, at)
                        if at < 0:
                            return None
                        at += len(fragment)
                    return spoken

                try:
                    spoken = wait_until(heard, 20, f"Orca to say {expected} after {keys}")
                except TimeoutError:
                    self.fail(f"after {keys} Orca said "
                              f"{self.orca.utterances()[before:]}, not {expected}")
                if absent:
                    spoken = " ".join(self.said_before_a_marker_key(before))
                    for fragment in absent:
                        self.assertNotIn(fragment, spoken, keys)

    # Orca echoes this key (it leaves flat review and the focus as they are), and says so in the
    # language of its messages: the test's environment leaves them untranslated.
    MARKER_KEY, MARKER_ECHO = "Shift_R", "right shift"

    def said_before_a_marker_key(self, before):
        """What Orca said from utterance `before` on until it echoed a key pressed now: Orca
        handles keys one at a time, in turn, so everything the keys before made it say has been
        said by then, however long a loaded machine keeps it from saying it."""
        pressed_at = len(self.orca.utterances())
        self.desktop.key(self.MARKER_KEY)

        def echo():
            spoken = self.orca.utterances()
            for number in range(pressed_at, len(spoken)):
                if spoken[number].startswith(self.MARKER_ECHO):
                    return number + 1  # true even for the first utterance
            return None

        return self.orca.utterances()[before:wait_until(echo, 20, "Orca to echo a key") - 1]

    def test_frontlite(self):
        self.start(FRONTLITE, LITE)
        clash = link("clash", "src1")
        self.walk([
            # The focus starts in the empty Clash source box; Shift+Tab goes round to the last
            # control, and flat review reads on from there, the terms line by line.
            ("shift+Tab", ["按钮 Base64 转换", "push button"]),
            ("KP_Page_Up", ["Base64 转换后"]),
            ("KP_Page_Up", ["服务条款用户条款"], ["1.本订阅"]),
            ("KP_Page_Up", ["1.本订阅转换前端只能在本机使用，分享是不可以的，别人也打不开"],
             ["2.这只是"]),
            ("KP_Page_Up", ["2.这只是一个前端，不会盗用你的信息"]),
            # Every box reached by Tab or Shift+Tab: its name and role, then its text.
            ("Tab", ["Clash 原链接", "text"]),
            ("Tab", ["按钮 Clash 转换", "push button"]),
            ("Tab", ["Clash 转换后", "text"]),
            ("Tab", ["Base64 原链接", "text"]),
            ("Tab", ["Base64 转换后", "text"]),
            ("shift+Tab", ["Base64 原链接", "text"]),
            ("shift+Tab", ["Clash 转换后", "text"]),
            ("shift+Tab", ["按钮 Clash 转换", "push button"]),
            ("shift+Tab", ["Clash 原链接", "text"]),
            (TITLE, [LITE]),
            ("type:src1", ["s", "r", "c", "1"]),
            ("Tab", ["按钮 Clash 转换"]),
            # The click: the focus stays on the button, and a notification says what came of it.
            ("space", ["Clash 转换后：已生成链接"]),
            ("Tab", ["Clash 转换后", "text", clash, "selected"]),
            ("shift+Tab", ["按钮 Clash 转换"]),
            ("shift+Tab", ["Clash 原链接", "text", "src1", "selected"]),
            # Where Am I in the result box reads that box alone, not the source selected before.
            ("Tab Tab", ["Clash 转换后", clash]),
            ("KP_Enter", ["Clash 转换后", "text", clash], ["src1 http"]),
            # A key typed right after Tab replaces the whole text.
            ("shift+Tab shift+Tab", ["Clash 原链接", "src1", "selected"]),
            ("type:x", ["x"]),
            ("KP_Enter", ["Clash 原链接", "text", "x"], ["src1"]),
        ])

    def test_words_are_read_on_ctrl_left_and_ctrl_right_to_the_end_of_the_text(self):
        # Orca asks for the word at the caret, the end of the text included, where Qt's own
        # answer never came back: the program froze for good on the first Ctrl+Left or
        # Ctrl+Right. Each step's words, and then a Tab that is still answered, show it did not.
        self.start(FRONTLITE, LITE)
        self.walk([("type:src1 abc def", ["f"])])
        # Orca takes a caret move for a move by word only if Ctrl is still down when it handles
        # the move: xdotool's ctrl+Left lets go at once, and on a busy machine Orca then read a
        # character. So Ctrl is held through the steps, as a user holds it.
        self.desktop.run("xdotool", "keydown", "ctrl")
        try:
            self.walk([
                ("Left", ["def"]),
                ("Left", ["abc"]),  # in a series of moves, the words passed over
                ("Right", ["abc"]),
                ("Right", ["def"]),  # to the end of the text
                ("Left", ["def"]),
            ])
        finally:
            self.desktop.run("xdotool", "keyup", "ctrl")
        self.walk([("Tab", ["按钮 Clash 转换", "push button"])])

    def test_focus_into_a_box_of_megabytes_is_heard_at_once_and_bounded(self):
        # Orca spoke nothing for 4.7 s, then the whole 3 MB of the box in one utterance. A
        # reader now gets at most ANSWERED_TEXT_LIMIT characters of a box in one answer.
        self.start(FRONTLITE, LITE)
        window = self.desktop.wait_active(LITE)
        row = LITE_ROWS[0]
        size = 3_000_000
        self.desktop.paste(window, row.source, b"a" * size)
        self.desktop.click_in(window, *centre(row.button))
        self.walk([("Tab", ["Clash 转换后", "text"])])  # the result, 3 MB, heard as a whole
        for keys, name in (("shift+Tab", "按钮 Clash 转换"), ("Tab", "Clash 转换后")):
            with self.subTest(keys=keys):
                before = len(self.orca.utterances())
                self.desktop.key(*keys.split())
                sent = time.monotonic()
                wait_until(lambda: any(name in u for u in self.orca.utterances()[before:]), 30,
                           f"Orca to say {name}")
                heard = time.monotonic() - sent
                print(f"\n{keys}: {name} heard after {heard:.2f} s")
                self.assertLess(heard, scaled(1.0))
        # What Orca reads of the box comes after its name: the longest utterance is taken once
        # the box's text has been heard.
        wait_until(lambda: any("aaaa" in u for u in self.orca.utterances()[before:]), 30,
                   "Orca to read the box's text")
        longest = max(len(u) for u in self.orca.utterances()[before:])
        self.assertLess(longest, ANSWERED_TEXT_LIMIT + 200)

    def test_frontdual_conversion_windows(self):
        self.start(FRONTDUAL, BOX)
        self.walk([
            ("Return", [MODE, "本地订阅转换", "push button"]),
            ("space", [BOX, "确定", "push button"]),
            # The first box of a newly opened window, heard with the window.
            ("Return", [LOCAL, "Clash 原链接", "text"]),
            ("Tab", ["按钮 Clash 转换", "push button"]),
            (TITLE, [LOCAL]),
            ("Tab", ["Clash 转换后", "text"]),
            ("Tab", ["Base64 原链接", "text"]),
            ("Tab", ["按钮 Base64 转换", "push button"]),
            ("Tab", ["Base64 转换后", "text"]),
            ("shift+Tab", ["按钮 Base64 转换"]),
            ("shift+Tab", ["Base64 原链接", "text"]),
            ("type:src2", ["2"]),
            ("Tab", ["按钮 Base64 转换"]),
            ("space", ["Base64 转换后：已生成链接"]),
            ("Tab", ["Base64 转换后", "text", link("mixed", "src2"), "selected"]),
            ("KP_Enter", ["Base64 转换后", link("mixed", "src2")], ["src2 http"]),
            ("Escape", [MODE, "本地订阅转换", "push button"]),
            (TITLE, [MODE]),
            ("Tab", ["在线订阅转换", "push button"]),
            ("space", [BOX, "确定"]),
            ("Return", [ONLINE, "Clash 原链接", "text"]),
            ("Tab", ["按钮 Clash 转换", "push button"]),
            (TITLE, [ONLINE]),
            ("Tab", ["Clash 转换后", "text"]),
            ("Tab", ["混合订阅 原链接", "text"]),
            ("Tab", ["按钮 混合订阅 转换", "push button"]),
            ("Tab", ["混合订阅 转换后", "text"]),
            ("Tab", ["冲浪板 原链接", "text"]),
            ("Tab", ["按钮 冲浪板 转换", "push button"]),
            ("Tab", ["冲浪板 转换后", "text"]),
            ("Tab", ["圈X 原链接", "text"]),
            ("Tab", ["按钮 圈X 转换", "push button"]),
            ("Tab", ["圈X 转换后", "text"]),
            ("Tab", ["Clash 原链接", "text"]),
            ("shift+Tab", ["圈X 转换后", "text"]),
            ("shift+Tab", ["按钮 圈X 转换", "push button"]),
            ("shift+Tab", ["圈X 原链接", "text"]),
            ("type:src3", ["3"]),
            ("Tab", ["按钮 圈X 转换"]),
            ("space", ["圈X 转换后：已生成链接"]),
            ("Tab", ["圈X 转换后", "text", "target=quanx&url=src3", "selected"]),
        ])


if __name__ == "__main__":
    unittest.main()
