"""A real X desktop for end-to-end tests: Xvfb with the openbox window manager, and the tools a
test drives and reads windows with, the way a person would: xdotool for the mouse and keys,
xclip for the clipboard, xwininfo and xprop for geometry and properties, wmctrl for close
requests, ImageMagick's import for screenshots.

The same desktop runs either build of the programs, from the table DESKTOPS: "x11", the Qt
programs on X11, and "wine", the Win32 programs of the Windows tree under Wine. E2E_DESKTOP (set
by CTest in each tree) names the one a suite runs on; every suite is written once for both, and a
test that only one of them can run says so with @only_on.

Tests wait by polling (wait_until), never by a fixed sleep: on a machine with four busy processes
per core a sleep that is long enough on a quiet one is not. Each deadline stretches with the
machine's load as the test finds it (deadlines.py). Where a test must show that something
did NOT happen, settle() first makes sure that the window manager and the program have handled
everything asked of them so far."""
import contextlib
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import xdirect
from deadlines import scaled

ARTIFACTS = Path(os.environ.get("ARTIFACTS", tempfile.gettempdir()))


def _shuffled_loading(seed):
    """Makes unittest load each suite with its classes, and the tests inside each class, in an
    order drawn from `seed` and the suite's name (scripts/test --shuffle), so that a test that
    leans on what another left behind (a pointer, a prefix's setting, a window) shows itself.
    A class's tests stay together, under the class's one desktop."""
    import random
    load = unittest.TestLoader.loadTestsFromModule

    def mixed(suite, draw):
        items = [mixed(item, draw) if isinstance(item, unittest.TestSuite) else item
                 for item in suite]
        draw.shuffle(items)
        return type(suite)(items)

    def load_shuffled(loader, module, *args, **kwargs):
        draw = random.Random(f"{seed} {module.__name__}")
        return mixed(load(loader, module, *args, **kwargs), draw)

    unittest.TestLoader.loadTestsFromModule = load_shuffled


if os.environ.get("E2E_SHUFFLE"):
    _shuffled_loading(os.environ["E2E_SHUFFLE"])

# Typed after an edit box's text before it is copied; exactly this one is taken off again.
BOX_END_MARKER = "~"
BOX_END_KEY = "asciitilde"


def wait_until(condition, timeout=30.0, what="condition"):
    """Polls `condition` until it returns something true, and returns that. `timeout` is what a
    quiet machine needs with room to spare; it stretches with the machine's load while the wait
    lasts (deadlines.py), so a wait that meets a busy spell is given the time the spell took."""
    started = time.monotonic()
    limit = scaled(timeout)
    looked = started
    pause = 0.02
    while True:
        result = condition()
        if result:
            return result
        now = time.monotonic()
        if now - looked > 0.5:
            limit = max(limit, scaled(timeout))
            looked = now
        if now - started > limit:
            raise TimeoutError(f"timed out waiting for {what} ({limit:.0f} s)")
        # Most conditions start a tool process: a long wait looks less often, so that the
        # suites running beside it keep the cores.
        time.sleep(pause)
        pause = min(0.2, pause * 1.2)


# The window managers a desktop can run, as their desktops start them: openbox, the tests' own;
# Xfce's; GNOME's, metacity and mutter on X11; KDE's KWin (its Breeze frame is the default); and
# fluxbox. Those that keep their settings on a session bus get a private one, as the programs do.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
    "metacity": ["dbus-run-session", "--", "metacity", "--replace"],
    "mutter": ["dbus-run-session", "--", "mutter", "--x11", "--replace"],
    "kwin_x11": ["dbus-run-session", "--", "kwin_x11", "--replace"],
    "fluxbox": ["fluxbox"],
}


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
    """Xvfb and openbox (or another of WINDOW_MANAGERS) on a display of their own, stopped by
    stop(), and the programs started on it, each with a private session bus so that no test
    depends on what else the machine runs or has installed. The Qt programs on X11; WineDesktop runs the Windows programs."""

    NAME = "x11"
    # The sizes of the icons the program's window offers the window manager in _NET_WM_ICON: a
    # title bar takes 16 pixels, a task switcher 48, a high-resolution dock 256, and each finds
    # its own drawing rather than a blurred scaling of another.
    ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
    # Seconds a program may take from its start, or from its last window's closing, to its end.
    END_TIMEOUT = 30

    def __init__(self, width=1920, height=1080, window_manager="openbox"):
        self.size = (width, height)
        self.window_manager = window_manager
        self.own_windows = set()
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
        self._start_x_server()
        # KDE_DEBUG: a KWin that crashes (or is ended mid-start on a busy machine) starts no
        # crash handler, whose window would come up on the next desktop given this display.
        self.processes.append(subprocess.Popen(WINDOW_MANAGERS[self.window_manager],
                                               env={**self.env, "KDE_DEBUG": "1"},
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL, start_new_session=True))
        return self._wait_for_window_manager()

    def _start_x_server(self):
        """Xvfb on a display of its own, named in DISPLAY."""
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

    def _wait_for_window_manager(self):
        # On a busy machine openbox can take several seconds to announce itself. One that ended
        # instead (fluxbox once did, on its first start on a machine) is not waited for.
        manager = self.processes[-1]

        def announced():
            if manager.poll() is not None:
                raise TimeoutError(f"{self.window_manager} ended with {manager.returncode}")
            return "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

        try:
            wait_until(announced, timeout=60, what="the window manager")
        except TimeoutError:
            self.stop()
            raise
        # Some window managers show named windows of their own (mutter, xfwm4): not a program's.
        self.own_windows = self.shown_windows()
        return self

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)  # a launched program's whole group
                except ProcessLookupError:
                    process.terminate()
                try:
                    process.wait(scaled(5))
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

    def wait_windows_gone(self, timeout=30):
        """Waits until no window is shown. The X server takes a killed program's windows down
        only after the process has gone: the next run's search for its first window must not find
        the last run's, about to vanish."""
        wait_until(lambda: not self.shown_windows() - self.own_windows, timeout,
                   "the windows of the last run to go")

    def shown_windows(self):
        return set(self.run("xdotool", "search", "--onlyvisible", "--name", ".").split())

    def wait_window(self, title, timeout=30):
        found = wait_until(
            lambda: self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split(),
            timeout, f"window {title}")
        return int(found[0])

    def wait_active(self, title, timeout=30):
        """Waits until a window titled `title` is shown and has the focus; keys typed before
        that would be lost."""
        window = self.wait_window(title, timeout)
        active = lambda: self.run("xdotool", "getactivewindow").strip()
        try:
            wait_until(lambda: active() == str(window), timeout, f"{title} to be active")
        except TimeoutError as error:
            shown = self.run("xdotool", "getwindowname", active() or "0").strip()
            raise TimeoutError(f"{error} (the active window is {shown!r})") from None
        return window

    def wait_focused(self, title, timeout=30):
        """Waits until a window titled `title` is active and its keyboard focus is in it."""
        return self.wait_active(title, timeout)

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

    def client_area(self, window):
        """(left, top, width, height) of the window's client area on the screen."""
        return self.geometry(window)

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

    def pointer(self):
        """Where the pointer is on the screen: (x, y), or None where xdotool could not say (the
        window under the pointer went while it asked)."""
        for _ in range(3):
            said = dict(line.partition("=")[::2]
                        for line in self.run("xdotool", "getmouselocation", "--shell").split())
            if "X" in said and "Y" in said:
                return int(said["X"]), int(said["Y"])
        return None

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) and returns once the X server has it there. xdotool's
        --sync waits until the pointer has left where it was, so a move to where it already is
        would wait its whole 15 s for nothing: there it is not moved at all."""
        if self.pointer() != (x, y):
            self.run("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        self.move_pointer(x, y)
        self.run("xdotool", "click", str(button))

    def click_in(self, window, x, y):
        """Clicks at (x, y) in the window's client area."""
        left, top, _, _ = self.geometry(window)
        self.click(left + x, top + y)

    def request_close(self, window):
        """Asks the window to close the way a window manager's close request does."""
        self.run("wmctrl", "-i", "-c", hex(window))

    # Waiting for what did not happen

    def sync_window_manager(self, timeout=30):
        """Returns once the window manager has handled every request and every key and click
        sent before: it handles them in order, so once it shows that it has handled a later
        request of its own (one more desktop, then one fewer again), it has handled the
        earlier ones and passed on what they meant to the programs."""
        count = lambda: self.run("xprop", "-root", "_NET_NUMBER_OF_DESKTOPS").split("=")[-1].strip()
        desktops = int(wait_until(count, timeout, "the number of desktops"))
        for number in (desktops + 1, desktops):
            self.run("wmctrl", "-n", str(number))
            wait_until(lambda: count() == str(number), timeout,
                       f"the window manager to show {number} desktops")

    def settle(self, window=None, timeout=30):
        """Returns once the window manager, and then the program that owns `window` (the active
        window by default), have handled everything asked of them so far: a close request, a
        click or a key that should have done nothing has then been refused, not merely not yet
        seen. The program's part is a round trip through its event loop (a _NET_WM_PING)."""
        self.sync_window_manager(timeout)
        window = window or int(self.run("xdotool", "getactivewindow").strip())
        if not xdirect.ping(self.env["DISPLAY"], window, timeout):
            raise TimeoutError(f"timed out waiting for window {window} to answer a ping")

    # Clipboard

    def set_clipboard(self, data: bytes):
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=data, env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wait_until(lambda: self.clipboard() == data, what="the clipboard")

    def clipboard(self):
        """What the clipboard holds, or None where its owner has not answered within a while."""
        try:
            return subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                                  env=self.env, capture_output=True, check=False,
                                  timeout=scaled(10)).stdout
        except subprocess.TimeoutExpired:
            return None

    def copy_focused_box(self, timeout=30):
        """The whole text of the focused edit box, read back through the clipboard; None when
        the box is empty. A marker typed at the end is copied with the text and taken off again,
        so an empty box shows itself by its content rather than by a copy that never comes. A
        copy without the marker (under load the Qt program has copied before the marker was in
        the box) is made again, up to twice, before it counts as a failure; each says so."""
        marker = BOX_END_MARKER.encode()
        self.key("End", BOX_END_KEY)
        copied = b""
        try:
            for _ in range(3):
                copied = self._copy(timeout)
                if copied.endswith(marker):
                    break
                print(f"a copy came without the end marker ({copied[-40:]!r}); copied again",
                      file=sys.stderr)
        finally:
            self.key("End", "BackSpace")
        if not copied.endswith(marker):
            raise AssertionError(f"the copied text lacks the end marker: {copied[-80:]!r}")
        return copied[:-len(marker)] or None

    def _copy(self, timeout):
        """Selects the focused box's text and copies it; what the clipboard then holds."""
        placeholder = f"placeholder {time.monotonic_ns()}".encode()
        self.set_clipboard(placeholder)
        placeholder_owner = xdirect.selection_owner(self.env["DISPLAY"])
        self.key("ctrl+a", "ctrl+c")
        # The text is asked for only once the program has taken the clipboard: each request for
        # a text of megabytes would keep the program busy converting it (under Wine for seconds).
        copied_if_taken = lambda: (xdirect.selection_owner(self.env["DISPLAY"]) != placeholder_owner
                                   and self._changed_clipboard(placeholder))
        return wait_until(copied_if_taken, timeout, "the copied text")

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

    def paste_whole(self, window, title, box, text):
        """Pastes the one-line `text` into the box at `box` so that a click after it finds it
        whole: the Qt programs hold a click that comes while a paste is on its way."""
        self.paste(window, box, text.encode())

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

    def screenshot_when(self, name, ready, timeout=30):
        """A screenshot taken once `ready(shot)` holds: a window is active before it has painted,
        by most of a second in an instrumented build."""
        def shot_if_ready():
            shot = self.screenshot(name)
            return shot if ready(shot) else None

        return wait_until(shot_if_ready, timeout, f"{name} to be painted")

    def steady_screenshot(self, name, timeout=30):
        """A screenshot once the screen has stopped changing: two shots in a row alike."""
        last = [None]

        def shot_if_steady():
            shot = self.screenshot(name)
            steady = last[0] is not None and shot.rgb == last[0]
            last[0] = shot.rgb
            return shot if steady else None

        return wait_until(shot_if_steady, timeout, f"{name} to stop changing")

    # The desktop's density

    @contextlib.contextmanager
    def density(self, dpi):
        """The desktop set to `dpi` dots per inch, as a desktop's scaling setting sets it, for
        programs started inside the block: X11's Xft.dpi resource."""
        self.run("xrdb", "-merge", input=f"Xft.dpi: {dpi}\n".encode())
        try:
            yield
        finally:
            self.run("xrdb", "-remove")


# The Windows tree's programs run under Wine in the tree's own prefix (scripts/lib/wine-prefix);
# window_places asks Win32 where a window and its client area are (tests/support).
WINE_PREFIX = os.path.abspath(os.environ.get("WINE_PREFIX", "build-windows/wineprefix"))
WINE_PREFIX_SCRIPT = Path(__file__).resolve().parents[2] / "scripts/lib/wine-prefix"
WINDOW_PLACES = os.environ.get("WINDOW_PLACES", "build-windows/tests/window_places.exe")


class WineDesktop(Desktop):
    """The same desktop running the Windows programs under Wine: a command whose program is an
    .exe is started through wine. Under Wine with Decorated=N (scripts/lib/wine-prefix) Wine
    draws the Win32 frame itself, so the X window is the window's outer rectangle, as its size is
    on Windows; where the client area starts inside it is asked of Win32 (window_places), since
    Wine's frame is not Windows'. A prefix's wineserver stays on the first display it served, so
    it is ended when the desktop starts and when it stops."""

    NAME = "wine"
    # Wine hands the window manager the window class's two icons, drawn for 16 and 32 pixels from
    # the .exe's icon; Windows picks them the same way for the title bar and Alt+Tab.
    ICON_SIZES = [16, 32]
    # The first start in a prefix starts Wine's own services too.
    START_TIMEOUT = 60

    def __init__(self, width=1920, height=1080, prefix=WINE_PREFIX):
        super().__init__(width, height)
        # A suite that changes the prefix's settings for all its tests has a prefix of its own.
        self.prefix = prefix
        # Wine turns the command line into UTF-16 by the locale: in "C" a title like "订阅" would
        # not reach window_places whole.
        self.env.update(WINEPREFIX=prefix, WINEDEBUG="-all", LC_ALL="C.UTF-8",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.client_origins = {}
        self.places_server = None

    def start(self, attempts=3):
        # The prefix as scripts/lib/wine-prefix makes it, with the settings a test that was
        # killed may have left changed (density) set back; the programs then start straight
        # through wine.
        subprocess.run([str(WINE_PREFIX_SCRIPT), self.prefix], check=True)
        super().start(attempts)
        self.end_wineserver()
        self.start_services()
        return self

    def stop(self):
        if "DISPLAY" in self.env:
            self.end_wineserver()
        super().stop()

    def end_wineserver(self):
        self.stop_places_server()
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)

    def start_services(self, attempts=3):
        """Wine's own services (its server, and explorer.exe with the desktop and its monitors)
        started on this display before a program is, as Windows' are running before any program
        starts. Started together with a program on a loaded machine, Wine once gave that program
        its stand-in monitor of 1024 x 768, which it makes where it has no display and keeps in
        the prefix, and the window opened centred on a screen that was not there. So the services
        start first, again if Win32 does not see this desktop's screen, and are kept for a minute
        past the last program, so that the programs of one test find them running."""
        screen = (0, 0) + tuple(self.size)
        for _ in range(attempts):
            subprocess.run(["wineserver", "-p60"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            try:
                wait_until(lambda: self.primary_monitor() == screen, 30,
                           "Win32 to see the screen")
                return
            except TimeoutError:
                seen = self.primary_monitor()
                self.end_wineserver()
        raise RuntimeError(f"Wine saw the primary monitor at {seen}, not {screen}")

    def primary_monitor(self):
        """The primary monitor as Win32 sees it: (left, top, width, height), or None."""
        said = self.ask_win32("--monitor")
        return tuple(map(int, said.split()[1:])) if said else None

    def launch(self, command, extra_env=None, stderr=subprocess.DEVNULL, session_bus=True):
        command = [command] if isinstance(command, (str, os.PathLike)) else list(command)
        if str(command[0]).endswith(".exe"):
            command = ["wine"] + command
        # X window ids come back in every new run: the places of the last run's are not these.
        self.client_origins.clear()
        return super().launch(command, extra_env, stderr, session_bus)

    def places(self, title):
        """Win32's own view of the window titled `title`: {"outer": (left, top, width, height),
        "client": (left, top, width, height)} in screen pixels, "focus": (1,) when the focus is
        in it, and "text": a message box's message; {} while there is no such window."""
        said = self.ask_win32(title)
        if said is None:
            return {}
        # The text comes last and may hold line breaks; the C runtime writes each as CR LF.
        numbers, _, text = said.replace("\r\n", "\n").partition("\ntext ")
        places = {kind: tuple(map(int, rest))
                  for kind, *rest in map(str.split, numbers.splitlines())}
        places["text"] = text.removesuffix("\n")
        return places

    def ask_win32(self, argument, timeout=30):
        """What window_places prints for `argument`, or None where it finds nothing. One
        window_places (--serve) answers every question of this desktop's server: a suite asks
        thousands of times, and each Wine process started costs a third of a second of a core.
        It is started again where it has gone (the wineserver was ended) or does not answer."""
        for attempt in range(2):
            if self.places_server is None or self.places_server.poll() is not None:
                self.stop_places_server()
                self.places_server = subprocess.Popen(
                    ["wine", WINDOW_PLACES, "--serve"], env=self.env, stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                said = self._places_answer(argument, timeout)
            except (OSError, TimeoutError):
                self.stop_places_server()
                if attempt:
                    raise
                continue
            return None if said == "none\n" else said

    def _places_answer(self, argument, timeout):
        """The lines window_places --serve gives for `argument` up to its "end", as text with
        LF line ends. Read without a buffer, within a deadline: a process that Wine starts on
        the way (explorer.exe, a winedevice.exe) may inherit the pipe and hold it open after the
        server has gone, so its end is never seen as the pipe's end."""
        server = self.places_server
        server.stdin.write(argument.encode() + b"\n")
        server.stdin.flush()
        said = b""
        deadline = time.monotonic() + scaled(timeout)
        while not said.endswith(b"\nwindow_places: end\r\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([server.stdout], [], [], left)[0]:
                raise TimeoutError("window_places did not answer")
            piece = os.read(server.stdout.fileno(), 65536)
            if not piece:
                raise OSError("window_places ended")
            said += piece
        said = said.decode(errors="replace").replace("\r\n", "\n")
        return said[:-len("window_places: end\n")]

    def stop_places_server(self):
        server, self.places_server = self.places_server, None
        if server is None:
            return
        for pipe in (server.stdin, server.stdout):
            with contextlib.suppress(OSError):
                pipe.close()
        with contextlib.suppress(ProcessLookupError):
            os.killpg(server.pid, signal.SIGKILL)
        server.wait()

    def wait_active(self, title, timeout=None):
        """Waits until the window titled `title` is active and Wine has put the focus in it: the
        window manager makes a window active a moment before Wine has given the focus to a
        control in it, and keys typed in between are lost.

        Win32 makes a newly shown window the foreground one at once; the X focus follows when
        the window manager gives it, since Wine's X11 driver leaves a managed window's activation
        to the window manager. Nothing here activates a window: a modal window is owned by the
        window it blocks, so openbox focuses it as a transient for the focused window, and a
        window that the program did not bring forward times out.

        On a loaded machine Wine under openbox often leaves a window that Win32 made foreground,
        active and focused without the X focus once the information box before it has closed
        (X's active window is then a nameless window of Wine's, or none): the window shows in
        front and takes no keys until the user clicks it or picks it in the task bar. If that
        lasts five seconds, the window is picked as a task bar does (_NET_ACTIVE_WINDOW), once."""
        timeout = timeout or self.START_TIMEOUT
        window = self.wait_window(title, timeout)
        stranded = {}

        def active():
            shown = self.run("xdotool", "getactivewindow").strip()
            if shown == str(window):
                return True
            if "picked" in stranded or not self.in_front(title):
                stranded.pop("since", None)
                return False
            since = stranded.setdefault("since", time.monotonic())
            if time.monotonic() - since > scaled(5):
                print(f"{title}: in front in Win32 without the X focus (X's active window: "
                      f"{shown or 'none'}); picked", file=sys.stderr)
                self.run("xdotool", "windowactivate", str(window))
                stranded["picked"] = True
            return False

        try:
            wait_until(active, timeout, f"{title} to be active")
        except TimeoutError as error:
            # What Win32 believes beside what the window manager shows tells a window the
            # program never brought forward from one the window manager did not activate.
            places = {kind: value for kind, value in self.places(title).items() if kind != "text"}
            shown = self.run("xdotool", "getwindowname",
                             self.run("xdotool", "getactivewindow").strip() or "0").strip()
            raise TimeoutError(f"{error} (the active window is {shown!r}; Win32 sees "
                               f"{places or 'no such window'})") from None
        wait_until(lambda: self.places(title).get("focus") == (1,), timeout,
                   f"the focus in {title}")
        return window

    def edit_lengths(self, title):
        """{(left, top): length} of the edit boxes of the window titled `title`: each one's place
        in the client area and the length of its text in UTF-16 units, once the window's thread
        answers again (it has finished a click's work)."""
        output = self.ask_win32(f"--edits {title}", timeout=180)
        if output is None:
            raise RuntimeError(f"no window {title!r}, or it did not answer within two minutes")
        return {(int(left), int(top)): int(length)
                for _, left, top, length in map(str.split, output.splitlines())}

    def paste_whole(self, window, title, box, text):
        """Pastes the one-line `text` into the box at `box` and waits until the box holds all of
        it, so that a click after it finds it there. A paste of megabytes through Wine's bridge
        from the X clipboard can take long on a loaded machine, and once a click right after
        Ctrl+V found no 2 MiB link to report on; if the box does not hold the text within a
        minute (times the load factor), the paste is made again, as a user would make it."""
        held = lambda: self.edit_lengths(title)[tuple(box[:2])] == len(text)
        for attempt in range(2):
            self.paste(window, box, text.encode())
            try:
                wait_until(held, 60, f"{title} to hold the pasted {len(text)} characters")
                return
            except TimeoutError:
                if attempt:
                    raise

    def in_front(self, title):
        """Whether Win32 has the window titled `title` foreground and active, with the focus."""
        places = self.places(title)
        return all(places.get(kind) == (1,) for kind in ("foreground", "active", "focus"))

    def wait_focused(self, title, timeout=None):
        return self.wait_active(title, timeout)

    def client_area(self, window):
        title = self.run("xdotool", "getwindowname", str(window)).strip()
        return wait_until(lambda: self.places(title).get("client"), what=f"{title} in Win32")

    def click_in(self, window, x, y):
        """Clicks at (x, y) in the window's client area, which Win32 places inside the frame."""
        if window not in self.client_origins:
            self.client_origins[window] = self.client_area(window)[:2]
        left, top = self.client_origins[window]
        self.click(left + x, top + y)

    def set_user_settings(self, key, values):
        """Sets `values` ({name: a number for a DWORD, a string, or None to remove it}) under
        HKEY_CURRENT_USER\\`key` in the prefix, as `wine reg add` would, by one write of the
        prefix's user.reg while the wineserver is down: it reads the file when it starts and
        writes it when it ends, and a `wine reg add` would boot Wine only to write a line."""
        self.end_wineserver()
        set_user_registry(Path(self.prefix, "user.reg"), key, values)

    @contextlib.contextmanager
    def density(self, dpi):
        """Windows' system density is the prefix's LogPixels, which Wine reads when its server
        starts. scripts/lib/wine-prefix sets the prefix's settings, LogPixels unset among them,
        again whenever their stamp is missing: the stamp goes aside first, so that a test killed
        inside this block leaves the prefix to be set right by the next start, and comes back
        once LogPixels is unset again."""
        stamp = Path(self.prefix, ".frontend-settings")
        settings = stamp.read_bytes()
        stamp.unlink()
        self.set_user_settings("Control Panel\\Desktop", {"LogPixels": dpi})
        self.start_services()
        try:
            yield
        finally:
            self.set_user_settings("Control Panel\\Desktop", {"LogPixels": None})
            stamp.write_bytes(settings)
            self.start_services()


def set_user_registry(path, key, values):
    """Sets `values` under `key` in a Wine registry file (user.reg: keys relative to
    HKEY_CURRENT_USER, one section a key, "[Control Panel\\\\Desktop] 1700000000" and its
    "name"=value lines, DWORDs as dword:%08x), adding the section where it is missing."""
    def line(name, value):
        if isinstance(value, int):
            return f'"{name}"=dword:{value:08x}'
        escaped = value.replace("\\", "\\\\").replace('"', '\\"')
        return f'"{name}"="{escaped}"'

    # Wine writes the file in ASCII, with what is not ASCII escaped.
    lines = path.read_text(encoding="latin-1").split("\n")
    header = "[" + key.replace("\\", "\\\\") + "]"
    start = next((i for i, text in enumerate(lines)
                  if text.startswith("[") and text.partition("]")[0].lower() + "]" ==
                  header.lower()), None)
    if start is None:
        lines[-1:-1] = ["", f"{header} {int(time.time())}"]
        start = len(lines) - 2
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    names = {name.lower(): name for name in values}
    kept = [text for text in lines[start + 1:end]
            if not (text.startswith('"') and
                    text[1:].partition('"=')[0].lower() in names)]
    at = 1 if kept and kept[0].startswith("#time=") else 0
    kept[at:at] = [line(name, value) for name, value in values.items() if value is not None]
    lines[start + 1:end] = kept
    path.write_text("\n".join(lines), encoding="latin-1")


# The desktops every suite runs on: E2E_DESKTOP names the one of this run.
DESKTOPS = {desktop.NAME: desktop for desktop in (Desktop, WineDesktop)}
DESKTOP = DESKTOPS[os.environ.get("E2E_DESKTOP", "x11")]


class AccessibilityBuses:
    """A private session bus and the accessibility bus on it (at-spi-bus-launcher, which starts
    the registry), as a desktop where a screen reader runs has them. start() names the session
    bus in `env`, so programs and tools started with it join both."""

    LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

    def start(self, env):
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.launcher = subprocess.Popen([self.LAUNCHER, "--launch-immediately"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def stop(self):
        for process in (self.launcher, self.bus):
            process.terminate()
            process.wait(10)


def only_on(*names):
    """For a test that only the named desktops can run: the others skip it, saying why."""
    return unittest.skipUnless(DESKTOP.NAME in names, f"runs on {', '.join(names)} only")


def centre(place):
    """The middle of a control at `place` (left, top, width, height)."""
    left, top, width, height = place
    return left + width // 2, top + height // 2


class DesktopTest(unittest.TestCase):
    """One started desktop for all the tests of a class."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = DESKTOP().start()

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

    def ended_with(self, code):
        """The program ends with `code`, its windows gone."""
        self.assertEqual(self.program.wait(scaled(self.desktop.END_TIMEOUT)), code)
        self.desktop.wait_windows_gone()


def serve():
    """`python3 tests/e2e/desktop.py`: starts a desktop as the tests do, prints its DISPLAY
    (":N") and keeps it until its standard input closes or it is told to end (SIGTERM). The
    virtual desktop of scripts/run and scripts/bench (start_virtual_desktop in
    scripts/lib/common.sh), so that Xvfb and openbox are started in one place."""
    desktop = Desktop().start()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        print(desktop.env["DISPLAY"], flush=True)
        sys.stdin.read()
    finally:
        desktop.stop()


if __name__ == "__main__":
    serve()
