"""A real X desktop for end-to-end tests: Xvfb with the openbox window manager, and the tools a
test drives and reads windows with, the way a person would: xdotool for the mouse and keys,
xclip for the clipboard, xwininfo and xprop for geometry and properties, wmctrl for close
requests, ImageMagick's import for screenshots."""
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

ARTIFACTS = Path(os.environ.get("ARTIFACTS", tempfile.gettempdir()))

# Typed after an edit box's text before it is copied; exactly this one is taken off again.
BOX_END_MARKER = "~"


def wait_until(condition, timeout=10.0, what="condition"):
    """Polls `condition` until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(0.02)


class Screenshot:
    def __init__(self, path):
        self.path = path
        size = subprocess.run(["identify", "-format", "%w %h", str(path)], check=True,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])


class Desktop:
    """Xvfb and openbox on a display of their own, stopped by stop(), and the programs started
    on it, each with a private session bus so that no test depends on what else the machine
    runs or has installed."""

    def __init__(self, width=1920, height=1080):
        self.size = (width, height)
        self.processes = []
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}

    def start(self, attempts=3):
        """On a busy machine openbox has now and then not announced itself in time (seen twice
        in some forty starts while other trees built); a fresh server and window manager have
        then come up at once."""
        for attempt in range(attempts):
            try:
                return self._start()
            except TimeoutError:
                self.stop()
                if attempt == attempts - 1:
                    raise

    def _start(self):
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # On a busy machine openbox can take several seconds to announce itself.
        try:
            wait_until(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                       timeout=60, what="the window manager")
        except TimeoutError:
            self.stop()
            raise
        return self

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)  # a launched program's whole group
                except ProcessLookupError:
                    process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    self.kill(process)
        self.processes.clear()
        self.env.pop("DISPLAY", None)

    def run(self, *command, input=None):
        return subprocess.run(command, env=self.env, input=input, capture_output=True,
                              check=False).stdout.decode(errors="replace")

    def launch(self, command, extra_env=None, stderr=subprocess.DEVNULL, session_bus=True):
        """Starts `command` (a program, or a tool wrapped around one, as a string or a list) on
        this desktop, under a session bus of its own unless `session_bus` is false; the desktop
        ends it on stop() if the test has not. The exit code is the program's."""
        command = [command] if isinstance(command, (str, os.PathLike)) else list(command)
        if session_bus:
            command = ["dbus-run-session", "--"] + command
        # A group of its own, so that kill() ends the program and its bus, not the wrapper alone.
        process = subprocess.Popen(command, env={**self.env, **(extra_env or {})},
                                   stdout=subprocess.DEVNULL, stderr=stderr,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def kill(self, process):
        """Ends a launched program at once, with everything it started, and waits until its
        windows are gone."""
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:  # not a group of its own (the X server), or already gone
            process.kill()
        process.wait()
        if "DISPLAY" in self.env:
            self.wait_windows_gone()

    @staticmethod
    def program_pid(process, timeout=10):
        """The pid of the program a launch started: the process itself, or, under its session
        bus, the child of dbus-run-session that is not the bus daemon."""
        def child():
            for pid in subprocess.run(["pgrep", "-P", str(process.pid)], capture_output=True,
                                      text=True).stdout.split():
                if Path(f"/proc/{pid}/comm").read_text().strip() != "dbus-daemon":
                    return int(pid)
            return None

        if Path(f"/proc/{process.pid}/comm").read_text().strip() != "dbus-run-sessio":
            return process.pid
        return wait_until(child, timeout, "the program under its session bus")

    # Windows

    def wait_windows_gone(self, timeout=20):
        """Waits until no window is shown. The X server takes a killed program's windows down
        only after the process has gone: the next run's search for its first window must not find
        the last run's, about to vanish."""
        wait_until(lambda: not self.run("xdotool", "search", "--onlyvisible", "--name",
                                        ".").split(),
                   timeout, "the windows of the last run to go")

    def wait_window(self, title, timeout=10):
        found = wait_until(
            lambda: self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split(),
            timeout, f"window {title}")
        return int(found[0])

    def wait_active(self, title, timeout=10):
        """Waits until a window titled `title` is shown and has the focus; keys typed before
        that would be lost."""
        window = self.wait_window(title, timeout)
        wait_until(lambda: self.run("xdotool", "getactivewindow").strip() == str(window),
                   timeout, f"{title} to be active")
        return window

    def visible_windows(self, title):
        return self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()

    def window_info(self, window):
        info = {}
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return info

    def geometry(self, window):
        """(left, top, width, height) of the window on the screen."""
        info = self.window_info(window)
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def frame(self, window):
        """The window manager's frame around `window`: its ancestor just below the root."""
        while True:
            tree = self.run("xwininfo", "-tree", "-id", str(window))
            root = int(tree.split("Root window id: ")[1].split()[0], 16)
            parent = int(tree.split("Parent window id: ")[1].split()[0], 16)
            if parent == root:
                return window
            window = parent

    def prop(self, window, name):
        return self.run("xprop", "-id", str(window), name)

    def icon_sizes(self, window):
        """The (width, height) of each icon the window offers the window manager in _NET_WM_ICON.
        Without -len xprop reads only the property's start, which a 256-pixel icon (256 KiB of
        pixels) runs past."""
        text = self.run("xprop", "-len", str(16 << 20), "-id", str(window), "_NET_WM_ICON")
        return [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", text)]

    # Input

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "10", "--", text)

    def click(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def click_in(self, window, x, y):
        """Clicks at (x, y) in the window's client area."""
        left, top, _, _ = self.geometry(window)
        self.click(left + x, top + y)

    def request_close(self, window):
        """Asks the window to close the way a window manager's close request does."""
        self.run("wmctrl", "-i", "-c", hex(window))

    # Clipboard

    def set_clipboard(self, data: bytes):
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=data, env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wait_until(lambda: self.clipboard() == data, what="the clipboard")

    def clipboard(self):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                              env=self.env, capture_output=True, check=False).stdout

    def copy_focused_box(self, timeout=30):
        """The whole text of the focused edit box, read back through the clipboard; None when
        the box is empty. A marker typed at the end is copied with the text and taken off again,
        so an empty box shows itself by its content rather than by a copy that never comes."""
        placeholder = f"placeholder {time.monotonic_ns()}".encode()
        self.set_clipboard(placeholder)
        self.key("End")
        self.type(BOX_END_MARKER)
        self.key("ctrl+a", "ctrl+c")
        try:
            copied = wait_until(lambda: self._changed_clipboard(placeholder), timeout,
                                "the copied text")
        finally:
            self.key("End", "BackSpace")
        if not copied.endswith(BOX_END_MARKER.encode()):
            raise AssertionError(f"the copied text lacks the end marker: {copied[-80:]!r}")
        return copied[:-len(BOX_END_MARKER)] or None

    def _changed_clipboard(self, placeholder):
        content = self.clipboard()
        return None if content == placeholder else content

    def read_box(self, window, place, timeout=30):
        """Clicks into the edit box at `place` (left, top, width, height) and copies its text;
        None for an empty box."""
        left, top, width, height = place
        self.click_in(window, left + width - 4, top + height // 2)
        return self.copy_focused_box(timeout)

    def paste(self, window, box, data: bytes):
        """Replaces the text of the box at `box` with `data`, pasted from the clipboard."""
        self.set_clipboard(data)
        self.click_in(window, *centre(box))
        self.key("ctrl+a", "ctrl+v")

    def convert(self, window, row, data: bytes, timeout=60):
        """Pastes `data` into the row's source box, clicks its button, and returns the source
        box's own text and the result box's text, both read back through the clipboard (None if
        empty)."""
        self.paste(window, row.source, data)
        self.click_in(window, *centre(row.button))
        link = self.read_box(window, row.result, timeout)
        held = self.read_box(window, row.source, timeout)
        return (None if held is None else held.decode(),
                None if link is None else link.decode())

    # Pixels

    def screenshot(self, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS / f"{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return Screenshot(path)

    def screenshot_when(self, name, ready, timeout=10):
        """A screenshot taken once `ready(shot)` holds: a window is active before it has painted,
        by most of a second in an instrumented build."""
        def shot_if_ready():
            shot = self.screenshot(name)
            return shot if ready(shot) else None

        return wait_until(shot_if_ready, timeout, f"{name} to be painted")


def centre(place):
    """The middle of a control at `place` (left, top, width, height)."""
    left, top, width, height = place
    return left + width // 2, top + height // 2


class DesktopTest(unittest.TestCase):
    """One started desktop for all the tests of a class."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop().start()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()


class ProgramTest(DesktopTest):
    """A fresh run of the program for each test, started and waited for until its first window
    has the focus."""
    PROGRAM = ""
    FIRST_WINDOW = ""

    def setUp(self):
        self.program = self.desktop.launch(self.PROGRAM)
        self.first_window = self.desktop.wait_active(self.FIRST_WINDOW)

    def tearDown(self):
        if self.program.poll() is None:
            self.desktop.kill(self.program)
