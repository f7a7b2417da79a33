"""Peers that take a connection and never answer, or answer as they should not, as small fixtures
of the tests' own: an X client that owns the clipboard and the primary selection and never hands
them over, one that answers late, slowly, without end or with a false size (ClipboardOwner, run
as a process of its own: `python3 silent_peers.py owner ...`), a socket that accepts connections
and never says a word (as a hung X server or session bus does), and a window manager's ping,
timed."""
import argparse
import ctypes
import os
import select
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

from xdirect import _PROPERTY_CHANGE_MASK, _ClientMessage, _x11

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


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("pad", ctypes.c_long * 24)]


class _Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong),
                ("pad", ctypes.c_long * 24)]


class _Property(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("atom", ctypes.c_ulong), ("time", ctypes.c_ulong), ("state", ctypes.c_int),
                ("pad", ctypes.c_long * 24)]


_x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                 ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_SELECTION_NOTIFY, _SELECTION_REQUEST, _PROPERTY_NOTIFY = 31, 30, 28
_PROPERTY_DELETE = 1
_PROP_MODE_REPLACE = 0
_X_ERRORS = []
_OWNER_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda _display, _error: _X_ERRORS.append(1) or 0)


def _run_owner(arguments):
    """The owner's process: owns CLIPBOARD, answers each request for UTF8_STRING as told, and
    says on its output what happened: "owning", "asked", "answered", "piece N", "refused by the
    server" (its answer went to a window that was gone)."""
    say = lambda line: (sys.stdout.write(line + "\n"), sys.stdout.flush())
    display = _x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    _x11.XSetErrorHandler(_OWNER_ERROR_HANDLER)
    atom = lambda name: _x11.XInternAtom(display, name.encode(), 0)
    clipboard, utf8, incr = atom("CLIPBOARD"), atom("UTF8_STRING"), atom("INCR")
    window = _x11.XCreateSimpleWindow(display, _x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    _x11.XSetSelectionOwner(display, clipboard, window, _CURRENT_TIME)
    _x11.XSync(display, 0)
    say("owning")
    text = arguments.text.encode()
    held, transfers, errors_seen = [], {}, 0
    released = not arguments.hold

    def change(requestor, prop, kind, fmt, data, count):
        _x11.XChangeProperty(display, requestor, prop, kind, fmt, _PROP_MODE_REPLACE, data, count)

    def answer(request):
        if arguments.piece:
            _x11.XSelectInput(display, request.requestor, _PROPERTY_CHANGE_MASK)
            claim = (ctypes.c_long * 1)(arguments.claim if arguments.claim is not None else len(text))
            change(request.requestor, request.property, incr, 32, claim, 1)
            transfers[(request.requestor, request.property)] = [0, None, 0]
        else:
            change(request.requestor, request.property, utf8, 8, text, len(text))
        notify(request, request.property)
        say("answered")

    def notify(request, prop):
        event = _Selection(type=_SELECTION_NOTIFY, requestor=request.requestor,
                           selection=request.selection, target=request.target, property=prop,
                           time=request.time)
        _x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(event))
        _x11.XFlush(display)

    def send_piece(key, transfer):
        offset, _, count = transfer
        if arguments.endless:
            data = b"x" * arguments.piece
        else:
            data = text[offset:offset + arguments.piece]
        change(key[0], key[1], utf8, 8, data, len(data))
        _x11.XFlush(display)
        transfer[0], transfer[1], transfer[2] = offset + len(data), None, count + 1
        say(f"piece {count + 1}")
        if not data:
            del transfers[key]

    connection = _x11.XConnectionNumber(display)
    event = _SelectionRequest()
    while True:
        while _x11.XPending(display):
            _x11.XNextEvent(display, ctypes.byref(event))
            if event.type == _SELECTION_REQUEST:
                request = _SelectionRequest.from_buffer_copy(event)
                if request.target != utf8:
                    notify(request, 0)
                    continue
                say("asked")
                held.append(request)
            elif event.type == _PROPERTY_NOTIFY:
                change_event = _Property.from_buffer_copy(event)
                transfer = transfers.get((change_event.window, change_event.atom))
                if transfer and change_event.state == _PROPERTY_DELETE:
                    transfer[1] = time.monotonic() + arguments.interval
        if released:
            while held:
                answer(held.pop(0))
        now = time.monotonic()
        for key, transfer in list(transfers.items()):
            if transfer[1] is not None and transfer[1] <= now:
                send_piece(key, transfer)
        _x11.XSync(display, 0)
        if len(_X_ERRORS) > errors_seen:
            errors_seen = len(_X_ERRORS)
            say("refused by the server")
        due = [t[1] for t in transfers.values() if t[1] is not None]
        wait = max(0.0, min(due) - time.monotonic()) if due else 0.5
        readable, _, _ = select.select([connection, sys.stdin], [], [], wait)
        if sys.stdin in readable:
            line = sys.stdin.readline()
            if not line:
                return
            released = True


class ClipboardOwner:
    """Owns CLIPBOARD in a process of its own and answers requests for UTF8_STRING with `text`:
    at once, or only once answer() is called (`hold`); whole, or in incremental pieces of
    `piece` bytes, `interval` seconds after each was taken, claiming `claim` bytes (the text's
    length by default), and without end (`endless`). Reports what happened in `lines`."""

    def __init__(self, display_name, text, hold=False, piece=0, interval=0.0, claim=None,
                 endless=False):
        command = [sys.executable, __file__, "owner", "--text", text, "--piece", str(piece),
                   "--interval", str(interval)]
        command += ["--hold"] if hold else []
        command += ["--endless"] if endless else []
        command += ["--claim", str(claim)] if claim is not None else []
        self.process = subprocess.Popen(command, env={**os.environ, "DISPLAY": display_name},
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for("owning")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def wait_for(self, line, timeout=30.0, count=1):
        from desktop import wait_until
        wait_until(lambda: self.lines.count(line) >= count, timeout,
                   f"the clipboard owner to report {line!r}")

    def answer(self):
        self.process.stdin.write("answer\n")
        self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


if __name__ == "__main__" and sys.argv[1:2] == ["owner"]:
    parser = argparse.ArgumentParser()
    parser.add_argument("--text", default="")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--piece", type=int, default=0)
    parser.add_argument("--interval", type=float, default=0.0)
    parser.add_argument("--claim", type=int)
    parser.add_argument("--endless", action="store_true")
    _run_owner(parser.parse_args(sys.argv[2:]))
