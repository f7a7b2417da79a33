"""Scripted sessions of both programs, shared by the suites: the one walk through frontdual's
windows (by keys where a long session repeats it, by the mode buttons where a test clicks them),
the rows clicked in turn, and the programs' context menus. Also `python3 sessions.py tour
PROGRAM FOLDER PID`, scripts/run's walk through a running program's windows with a screenshot
of each."""
import os
import shutil
import sys
from pathlib import Path

from desktop import Desktop, centre, wait_until
from windows import BOX, CONTROLS, LITE, LOCAL, MODE, ONLINE
from xdirect import XDirect


class FrontdualWalk:
    """frontdual driven as a person does: Return dismisses the greeting and the mode window
    shows; Space on the focused mode button, or a click on a mode button, opens the information
    box, Return (or Esc) dismisses it and the conversion window opens, Esc closes that again; Tab
    moves the mode window's focus to the other button.

    On X11 the keys go and the active window is read through a connection of the walk's own
    (XDirect), since a long session waits on the active window thousands of times; under Wine
    through the desktop, which also waits for Win32 to have put the focus in the window."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.x = XDirect(desktop.env["DISPLAY"]) if desktop.NAME == "x11" else None
        # Seconds that closing a conversion window may take; a window still busy with a
        # ten-megabyte link handles the Esc only when done.
        self.close_timeout = 20

    def close(self):
        if self.x:
            self.x.close()

    def press(self, *keys):
        """Presses each key in turn; names are X keysyms."""
        if self.x:
            self.x.press(*keys)
        else:
            self.desktop.key(*keys)

    def wait_active(self, title, timeout=20):
        """Waits until the window titled `title` is active; returns its id."""
        if self.x:
            return self.x.wait_active(title, timeout)
        return self.desktop.wait_active(title, max(timeout, 60))

    def greet(self):
        """Dismisses the greeting; returns the mode window, its local button focused."""
        self.wait_active(BOX)
        self.press("Return")
        return self.wait_active(MODE)

    def open(self, title):
        """Opens the conversion window titled `title`, whose mode button has the focus."""
        self.press("space")
        self.wait_active(BOX)
        self.press("Return")
        return self.wait_active(title)

    def choose(self, mode, button, title, dismiss="Return", place=None, while_box=None):
        """Clicks the mode button named `button` (at `place`, where a density moved it),
        dismisses the information box with `dismiss`, and returns the window titled `title`.
        `while_box(box)` runs while the information box is up."""
        self.desktop.click_in(mode, *centre(place or CONTROLS[MODE][button]))
        box = self.wait_active(BOX)
        if while_box:
            while_box(box)
        self.press(dismiss)
        return self.wait_active(title)

    def close_window(self):
        self.press("Escape")
        return self.wait_active(MODE, self.close_timeout)

    def cycle(self, in_local=None, in_online=None):
        """Opens and closes the local window, then the online window, leaving the focus on the
        local button again. `in_local(window)` and `in_online(window)` run while each is open."""
        for title, visit in ((LOCAL, in_local), (ONLINE, in_online)):
            window = self.open(title)
            if visit:
                visit(window)
            self.close_window()
            self.press("Tab")

    def end(self):
        """Esc on the mode window ends the program."""
        self.press("Escape")


def click_every_row(desktop, window, rows, data=b"https://example.com/sub?token=abc"):
    """Pastes a short link into each row's source box and clicks its convert button."""
    for row in rows:
        desktop.paste(window, row.source, data)
        desktop.click_in(window, *centre(row.button))


# Context menus

def visible_windows_of(desktop, program):
    """The shown windows whose class is the program's file name, e.g. "frontlite" (or, under
    Wine, "frontlite.exe")."""
    name = os.path.basename(program)
    return desktop.run("xdotool", "search", "--onlyvisible", "--classname", f"^{name}$").split()


def popup_menus(desktop, program):
    """The program's context menus on the screen: its windows that the window manager leaves
    alone (override-redirect), as Qt and Wine make every popup."""
    return [window for window in visible_windows_of(desktop, program)
            if "Override Redirect State: yes" in desktop.run("xwininfo", "-id", window)]


def right_click(desktop, window, box):
    """A right click into `box` (a place in the window's client area)."""
    left, top = desktop.client_area(window)[:2]
    x, y = centre(box)
    desktop.click(left + x, top + y, button=3)


def open_context_menu(desktop, program, window, box):
    """Opens the context menu of the edit box at `box`; returns once it is on the screen."""
    right_click(desktop, window, box)
    wait_until(lambda: popup_menus(desktop, program), what="the context menu")


def handled_so_far(desktop, program, window, box):
    """Returns once the program has handled every key and click sent to it so far, a paste of
    tens of megabytes that arrives in pieces included: while a paste waits for its pieces the
    program holds back input, so the context menu of a right click sent now opens only after it.
    The menu is closed again."""
    right_click(desktop, window, box)
    wait_until(lambda: popup_menus(desktop, program), 120, "the program to handle its input")
    desktop.key("Escape")
    wait_until(lambda: not popup_menus(desktop, program), what="the context menu to close")


# scripts/run's walk

def tour(program, folder, pid):
    """Walks through the windows of `program` (frontlite or frontdual), already started with
    process id `pid` on this DISPLAY, saving a screenshot of each into `folder` once it is
    painted, and ends it with Esc. Ends the walk, saying so, when a window never shows or the
    program ends first."""
    desktop = Desktop()  # the caller's display; nothing is started
    desktop.NAME = "tour"  # keys and waits through the desktop's tools, for Qt and Wine alike

    def alive_or_fail():
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            raise SystemExit(f"{program} ended before all its windows showed") from None

    def wait_active(title, timeout=60):
        def active():
            alive_or_fail()
            window = desktop.run("xdotool", "search", "--onlyvisible", "--name",
                                 f"^{title}$").split()
            return window and desktop.run("xdotool", "getactivewindow").strip() == window[0] \
                and int(window[0])
        try:
            return wait_until(active, timeout, f"the window {title}")
        except TimeoutError as error:
            raise SystemExit(f"The window {title} did not show: {error}") from None

    def shot(name):
        target = Path(folder) / f"{name}.png"
        shutil.move(desktop.steady_screenshot(name).path, target)
        print(f"Screenshot: {target}", flush=True)

    walk = FrontdualWalk(desktop)
    walk.wait_active = wait_active
    if program == "frontlite":
        wait_active(LITE)
        shot("frontlite")
    else:
        wait_active(BOX)
        shot("frontdual-greeting")
        walk.greet()
        shot("frontdual-mode")
        for title, name in ((LOCAL, "frontdual-local"), (ONLINE, "frontdual-online")):
            walk.open(title)
            shot(name)
            walk.close_window()
            walk.press("Tab")
    walk.end()


if __name__ == "__main__" and sys.argv[1:2] == ["tour"]:
    tour(sys.argv[2], sys.argv[3], int(sys.argv[4]))
