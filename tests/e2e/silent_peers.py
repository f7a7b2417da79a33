"""Peers that take a connection and never answer, as small fixtures of the tests' own: an X client
that owns the clipboard and the primary selection and never hands them over, a socket that
accepts connections and never says a word (as a hung X server or session bus does), and a window
manager's ping, timed."""
import ctypes
import os
import socket
import threading
import time
from pathlib import Path

from xdirect import _ClientMessage, _x11

_x11.XCreateSimpleWindow.restype = ctypes.c_ulong
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                     ctypes.c_ulong]
_x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong]
_x11.XGetSelectionOwner.restype = ctypes.c_ulong
_x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]

_CURRENT_TIME = 0
# Clients send the answer to a ping to the root window for its structure or its substructure.
_STRUCTURE_NOTIFY_MASKS = (1 << 17) | (1 << 19)
_CLIENT_MESSAGE = 33


class SilentOwner:
    """Owns CLIPBOARD and PRIMARY and never reads its events: every request to convert either
    goes unanswered, as with a program hung while it owns the clipboard."""

    def __init__(self, display_name):
        self.display = _x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")
        root = _x11.XDefaultRootWindow(self.display)
        window = _x11.XCreateSimpleWindow(self.display, root, 0, 0, 1, 1, 0, 0, 0)
        for name in (b"CLIPBOARD", b"PRIMARY"):
            selection = _x11.XInternAtom(self.display, name, 0)
            _x11.XSetSelectionOwner(self.display, selection, window, _CURRENT_TIME)
            if _x11.XGetSelectionOwner(self.display, selection) != window:
                raise RuntimeError(f"could not own {name.decode()}")
        _x11.XSync(self.display, 0)

    def close(self):
        if self.display:
            _x11.XCloseDisplay(self.display)
            self.display = None


class Pinger:
    """Sends a window the window manager's _NET_WM_PING and times its answer, which a client
    sends back to the root window (where this connection listens for it)."""

    def __init__(self, display_name):
        self.display = _x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")
        self.root = _x11.XDefaultRootWindow(self.display)
        self.protocols = _x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping_atom = _x11.XInternAtom(self.display, b"_NET_WM_PING", 0)
        _x11.XSelectInput(self.display, self.root, _STRUCTURE_NOTIFY_MASKS)
        _x11.XSync(self.display, 0)
        self.stamp = 1000

    def close(self):
        if self.display:
            _x11.XCloseDisplay(self.display)
            self.display = None

    def ping(self, window, timeout=30.0):
        """Seconds until `window` answers a ping; None if it does not within `timeout`."""
        self.stamp += 1
        message = _ClientMessage()
        message.type = _CLIENT_MESSAGE
        message.window = window
        message.message_type = self.protocols
        message.format = 32
        message.data.l[0] = self.ping_atom
        message.data.l[1] = self.stamp
        message.data.l[2] = window
        start = time.monotonic()
        _x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(message))
        _x11.XFlush(self.display)
        event = _ClientMessage()
        while time.monotonic() - start < timeout:
            while _x11.XPending(self.display):
                _x11.XNextEvent(self.display, ctypes.byref(event))
                if (event.type == _CLIENT_MESSAGE and event.data.l[0] == self.ping_atom
                        and event.data.l[1] == self.stamp):
                    return time.monotonic() - start
            time.sleep(0.002)
        return None


class SilentSocket:
    """A Unix socket at `path` that accepts every connection, holds it open, and never sends a
    byte: an X server or a session bus that has hung."""

    def __init__(self, path):
        self.path = Path(path)
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(str(self.path))
        self.server.listen(64)
        self.held = []
        self.accepted = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            self.held.append(connection)
            self.accepted += 1

    def close(self):
        self.server.close()
        for connection in self.held:
            connection.close()
        self.path.unlink(missing_ok=True)


class SilentXServer(SilentSocket):
    """A silent socket where X clients look for display :n, n a number no server uses, with the
    lock file that keeps a starting Xvfb off that number."""

    def __init__(self):
        for number in range(600, 700):
            lock = Path(f"/tmp/.X{number}-lock")
            try:
                with open(lock, "x") as held:
                    held.write(f"{os.getpid():>10}\n")
            except FileExistsError:
                continue
            path = Path(f"/tmp/.X11-unix/X{number}")
            if path.exists():
                lock.unlink()
                continue
            self.lock = lock
            self.display = f":{number}"
            super().__init__(path)
            return
        raise RuntimeError("no free display number")

    def close(self):
        super().close()
        self.lock.unlink(missing_ok=True)
