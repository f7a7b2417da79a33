"""The window checks the other suites make under openbox, made again under each window manager of
Debian's desktops (desktop.WINDOW_MANAGERS): Xfce's xfwm4, GNOME's metacity and mutter, KDE's
KWin with its Breeze frame, and fluxbox. Each frames a window in its own way (mutter's and KWin's
title bars are taller than openbox's; KWin does not say the frame before mapping, fluxbox sets it
only after) and treats minimised, transient and skip-taskbar windows in its own way.

The result is one table, a row per check and a column per window manager, printed whole before a
failing cell fails the test. One program start per group of checks keeps the suite short: each
window manager costs its own start and three program runs besides the timing's."""
import contextlib
import os
import time
import unittest

import xdirect
from deadlines import scaled
from desktop import WINDOW_MANAGERS, Desktop, wait_until
from sessions import FrontdualWalk
from windows import BOX, CONTENT, FRAMES, FRONTDUAL, FRONTLITE, LITE, LOCAL, MODE, ONLINE

SCREEN = (1920, 1080)
# What a window manager may add to openbox's time to a visible window.
TIME_ALLOWANCE = 0.1
# Starts of the timed program per window manager, at least; the fastest counts, the others are
# load.
TIMED_STARTS = 3
# Only these window managers, e.g. "kwin_x11 fluxbox", while one is looked into.
CHOSEN = os.environ.get("WINDOW_MANAGERS", "").split() or list(WINDOW_MANAGERS)


class Checks:
    """The checks of one window manager's desktop: each records its outcome under its name."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.outcomes = {}

    def check(self, name, condition, detail=""):
        self.outcomes.setdefault(name, [])
        if not condition:
            self.outcomes[name].append(detail or "no")
        return condition

    def extents(self, window):
        """The frame's (left, right, top, bottom), as the window manager sets them."""
        text = wait_until(lambda: "=" in self.desktop.prop(window, "_NET_FRAME_EXTENTS")
                          and self.desktop.prop(window, "_NET_FRAME_EXTENTS"),
                          what="the frame extents")
        return tuple(int(side) for side in text.split("=")[1].split(","))

    def outer(self, window):
        """The outer rectangle: the client area with the frame the window manager tells around
        it (mutter's X frame window also holds invisible borders, which are not the window's)."""
        left, top, width, height = self.desktop.geometry(window)
        l, r, t, b = self.extents(window)
        return left - l, top - t, width + l + r, height + t + b

    def sized_and_centred(self, title, window):
        """Outer size the specified one where the frame leaves the content room, larger by what
        it lacks where not; centred on the screen; everything inside the client area."""
        l, r, t, b = self.extents(window)
        _, _, outer_width, outer_height = FRAMES[title]
        right, bottom = CONTENT[title]
        width = max(outer_width - l - r, right) + l + r
        height = max(outer_height - t - b, bottom) + t + b
        expected = ((SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2, width, height)
        # The place is reached once the window manager has handled the program's settling.
        try:
            wait_until(lambda: self.outer(window) == expected, timeout=5,
                       what=f"{title} at {expected}")
        except TimeoutError:
            pass
        found = self.outer(window)
        self.check(f"outer size and centring: {title}", found == expected,
                   f"{found} for {expected}")
        _, _, client_width, client_height = self.desktop.geometry(window)
        self.check(f"everything inside the client area: {title}",
                   client_width >= right and client_height >= bottom,
                   f"client {client_width} x {client_height} for content to {right}, {bottom}")

    def centred(self, title, window):
        left, top, width, height = self.outer(window)
        off = (left + width / 2 - SCREEN[0] / 2, top + height / 2 - SCREEN[1] / 2)
        self.check(f"centred: {title}", all(abs(o) <= 1 for o in off), f"{off} off centre")

    def active(self):
        return self.desktop.run("xdotool", "getactivewindow").strip()

    def becomes(self, name, condition, timeout=10):
        """Records whether `condition` comes to hold within `timeout` seconds."""
        try:
            wait_until(condition, timeout, name)
            return self.check(name, True)
        except TimeoutError:
            return self.check(name, False, "not within the time")


class WindowManagers(unittest.TestCase):
    def test_the_windows_under_each_window_manager(self):
        table = {}
        for name in CHOSEN:
            desktop = Desktop(window_manager=name).start()
            checks = Checks(desktop)
            try:
                for group in (self.frontlite, self.frontdual, self.timing):
                    try:
                        group(checks)
                    except Exception as error:  # a group cut short fails, the others still run
                        checks.check(f"{group.__name__} ran to its end", False,
                                     f"{type(error).__name__}: {error}")
            finally:
                desktop.stop()
            table[name] = checks.outcomes
        self.report(table)

    def report(self, table):
        rows = list(dict.fromkeys(row for outcomes in table.values() for row in outcomes))
        width = max(map(len, rows))
        lines = [" " * width + "".join(f"  {name:>9}" for name in table)]
        failures = []
        for row in rows:
            cells = []
            for name, outcomes in table.items():
                failed = outcomes.get(row)
                cells.append("-" if failed is None else "FAIL" if failed else "ok")
                if failed:
                    failures.append(f"{name}: {row}: {'; '.join(failed)}")
            lines.append(row.ljust(width) + "".join(f"  {cell:>9}" for cell in cells))
        print("\n" + "\n".join(lines + failures), flush=True)
        self.assertEqual(failures, [])

    # The groups, one program start each

    def start(self, desktop, program):
        process = desktop.launch(program)
        self.addCleanup(lambda: process.poll() is None and desktop.kill(process))
        return process

    def frontlite(self, checks):
        desktop = checks.desktop
        process = self.start(desktop, FRONTLITE)
        window = desktop.wait_active(LITE)
        checks.sized_and_centred(LITE, window)
        desktop.key("Escape")
        checks.check("Esc ends frontlite with 0", process.wait(desktop.END_TIMEOUT) == 0)
        desktop.wait_windows_gone()

    def frontdual(self, checks):
        desktop = checks.desktop
        process = self.start(desktop, FRONTDUAL)
        box = desktop.wait_active(BOX)
        checks.centred("the greeting", box)
        desktop.key("Return")
        mode = desktop.wait_active(MODE)
        checks.sized_and_centred(MODE, mode)
        checks.check("taskbar button: the mode window's",
                     "SKIP_TASKBAR" not in desktop.prop(mode, "_NET_WM_STATE"))

        # The walk's own connection closes before this window manager's X server stops.
        with contextlib.closing(FrontdualWalk(desktop)) as walk:
            for title, button in ((LOCAL, "按钮1"), (ONLINE, "按钮2")):
                self.visit(checks, process, mode, walk.choose(mode, button, title), title)

        desktop.request_close(mode)
        checks.check("a close request to the mode window ends frontdual with 0",
                     process.wait(desktop.END_TIMEOUT) == 0)
        desktop.wait_windows_gone()

    def visit(self, checks, process, mode, window, title):
        """The checks of the conversion window `window` opened over `mode`, which it closes."""
        desktop = checks.desktop
        checks.sized_and_centred(title, window)
        checks.check(f"no taskbar button of its own: {title}",
                     "_NET_WM_STATE_SKIP_TASKBAR" in desktop.prop(window, "_NET_WM_STATE"),
                     desktop.prop(window, "_NET_WM_STATE").strip())

        # Modality: a close request and a taskbar's activation of the mode window leave the
        # conversion window in front.
        desktop.request_close(mode)
        desktop.run("wmctrl", "-i", "-a", hex(mode))
        checks.becomes(f"modal over the mode window: {title}",
                       lambda: checks.active() == str(window))
        checks.check(f"a close request to the blocked mode window is refused: {title}",
                     process.poll() is None and desktop.visible_windows(MODE) != [])

        # A blocked window minimised all the same comes back, the focus where it was: the
        # window manager has given the conversion window the keyboard, and the program has
        # taken it (a ping answered after the focus came), before a key is pressed.
        desktop.run("xdotool", "windowminimize", str(mode))
        checks.becomes(
            f"a minimised blocked window comes back: {title}",
            lambda: "HIDDEN" not in desktop.prop(mode, "_NET_WM_STATE")
            and desktop.visible_windows(MODE) and checks.active() == str(window)
            and desktop.run("xdotool", "getwindowfocus").strip() == str(window)
            and xdirect.ping(desktop.env["DISPLAY"], window, 5))

        if title == LOCAL:
            desktop.key("Escape")
            checks.becomes("Esc closes the conversion window, the mode window active",
                           lambda: not desktop.visible_windows(LOCAL)
                           and checks.active() == str(mode))
        else:
            desktop.request_close(window)
            checks.becomes("a close request closes it, the mode window active",
                           lambda: not desktop.visible_windows(ONLINE)
                           and checks.active() == str(mode))

    def started_until_shown(self, desktop, command, title):
        started = time.monotonic()
        process = self.start(desktop, command)
        desktop.wait_window(title)
        shown = time.monotonic() - started
        desktop.kill(process)
        return shown

    def timing(self, checks):
        """How much longer frontlite takes to a visible window than a stock X client (xmessage)
        on the same window manager, against the same on openbox: the window manager's own time
        to map a window (mutter composites) is not the program's. The fastest of a few starts of
        each, taken in turn; on a loaded machine any one start may wait for a core, so more are
        made, up to a bound, while the fastest is still over."""
        desktop = checks.desktop
        program, stock = [], []
        while len(program) < TIMED_STARTS * 3:
            stock.append(self.started_until_shown(
                desktop, ["xmessage", "-title", "stock", "stock"], "stock"))
            program.append(self.started_until_shown(desktop, FRONTLITE, LITE))
            if len(program) < TIMED_STARTS:
                continue
            if desktop.window_manager == "openbox" or not hasattr(self, "openbox_time"):
                # A program shown sooner than the stock client was a stock start that waited
                # for a core: the others are held to no less than the stock client's time.
                WindowManagers.openbox_time = max(0.0, min(program) - min(stock))
                break
            if min(program) - min(stock) <= self.openbox_time + scaled(TIME_ALLOWANCE):
                break
        beyond = min(program) - min(stock)
        checks.check("time to a visible window (beyond a stock X client's)",
                     beyond <= self.openbox_time + scaled(TIME_ALLOWANCE),
                     f"{beyond:.2f} s against openbox's {self.openbox_time:.2f} s")
        print(f"{desktop.window_manager}: frontlite visible after {min(program):.2f} s, a stock X "
              f"client after {min(stock):.2f} s (the fastest of {len(program)} starts each)",
              flush=True)

if __name__ == "__main__":
    unittest.main()
