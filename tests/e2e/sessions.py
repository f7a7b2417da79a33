"""Scripted sessions of both programs, shared by the leak, isolation and bad-input tests: a
user's walk through the windows, by keys where a long session repeats it and by mouse and
clipboard where it uses the boxes and buttons once."""
from desktop import centre
from windows import BOX, LOCAL, MODE, ONLINE
from xdirect import XDirect

class FrontdualWalk:
    """frontdual driven by keys: Space on the focused mode button opens the information box,
    Return dismisses it and the conversion window opens, Esc closes that again; Tab moves the
    mode window's focus to the other button."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.x = XDirect(desktop.env["DISPLAY"])
        # Seconds that closing a conversion window may take; a window still busy with a
        # ten-megabyte link handles the Esc only when done.
        self.close_timeout = 20

    def close(self):
        self.x.close()

    def greet(self):
        self.x.wait_active(BOX)
        self.x.press("Return")
        return self.x.wait_active(MODE)

    def open(self, title):
        """Opens the conversion window titled `title`, whose mode button has the focus."""
        self.x.press("space")
        self.x.wait_active(BOX)
        self.x.press("Return")
        return self.x.wait_active(title)

    def close_window(self):
        self.x.press("Escape")
        self.x.wait_active(MODE, self.close_timeout)

    def cycle(self, in_local=None, in_online=None):
        """Opens and closes the local window, then the online window, leaving the focus on the
        local button again. `in_local(window)` and `in_online(window)` run while each is open."""
        for title, visit in ((LOCAL, in_local), (ONLINE, in_online)):
            window = self.open(title)
            if visit:
                visit(window)
            self.close_window()
            self.x.press("Tab")

    def end(self):
        """Esc on the mode window ends the program."""
        self.x.press("Escape")


def click_every_row(desktop, window, rows, data=b"https://example.com/sub?token=abc"):
    """Pastes a short link into each row's source box and clicks its convert button."""
    for row in rows:
        desktop.paste(window, row.source, data)
        desktop.click_in(window, *centre(row.button))
