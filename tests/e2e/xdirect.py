"""A direct connection to the test's X server, for sessions long enough that starting a tool
process per step would dominate them: pressing keys through the XTEST extension (as xdotool
does) and reading which window the window manager has made active. A session of 400 window
openings waits on the active window about 1200 times; polling it with `xdotool getactivewindow`
costs 20-30 ms per look on 2 cores, polling it here well under 1 ms.

Uses libX11 and libXtst through ctypes, so it works with whichever Python runs the tests."""
import ctypes
import ctypes.util
import time

from deadlines import scaled

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# A window can be destroyed between reading the active window and reading its title; Xlib's
# default handler would end the test process on that BadWindow, this one lets the read fail.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)

_ANY_PROPERTY_TYPE = 0


class XDirect:
    def __init__(self, display_name):
        self.display = _x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")
        self.root = _x11.XDefaultRootWindow(self.display)
        self.active_atom = _x11.XInternAtom(self.display, b"_NET_ACTIVE_WINDOW", 0)
        self.name_atom = _x11.XInternAtom(self.display, b"_NET_WM_NAME", 0)

    def close(self):
        if self.display:
            _x11.XCloseDisplay(self.display)
            self.display = None

    def _property(self, window, atom):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = _x11.XGetWindowProperty(self.display, window, atom, 0, 4096, 0,
                                         _ANY_PROPERTY_TYPE, ctypes.byref(kind), ctypes.byref(fmt),
                                         ctypes.byref(count), ctypes.byref(after),
                                         ctypes.byref(data))
        if status != 0 or not data:
            return None
        try:
            if fmt.value == 32:  # delivered as C longs
                return list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
            return bytes(data[:count.value * fmt.value // 8])
        finally:
            _x11.XFree(data)

    def active_window(self):
        value = self._property(self.root, self.active_atom)
        return value[0] if value else 0

    def title(self, window):
        value = self._property(window, self.name_atom) if window else None
        return value.decode(errors="replace") if isinstance(value, bytes) else None

    def wait_active(self, title, timeout=20.0):
        """Waits until the active window is titled `title`, and returns its id."""
        deadline = time.monotonic() + scaled(timeout)
        while True:
            window = self.active_window()
            if window and self.title(window) == title:
                return window
            if time.monotonic() > deadline:
                raise TimeoutError(f"timed out waiting for {title} to be active "
                                   f"(active: {self.title(window)!r})")
            time.sleep(0.002)

    def press(self, *keys):
        """Presses and releases each key in turn, like `xdotool key`: names are X keysyms."""
        for key in keys:
            code = _x11.XKeysymToKeycode(self.display, _x11.XStringToKeysym(key.encode()))
            if not code:
                raise ValueError(f"no key for {key}")
            _xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            _xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
            _x11.XSync(self.display, 0)


_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

_PROPERTY_CHANGE_MASK = 1 << 22
_CLIENT_MESSAGE = 33


class _ClientData(ctypes.Union):
    # The longs give the union their alignment, as in Xlib, which puts the bytes after a gap.
    _fields_ = [("b", ctypes.c_char * 20), ("l", ctypes.c_long * 5)]


class _ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", _ClientData), ("pad", ctypes.c_long * 24)]


class StartupMessages:
    """The startup-notification messages sent to the root window, read as a desktop's launcher
    reads them to end the busy cursor it shows for a program it started: a text such as
    'remove: ID=abc', cut into 20-byte client messages (the first of type
    _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO) and ended by a zero byte."""

    def __init__(self, display_name):
        self.display = _x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")
        self.begin = _x11.XInternAtom(self.display, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = _x11.XInternAtom(self.display, b"_NET_STARTUP_INFO", 0)
        _x11.XSelectInput(self.display, _x11.XDefaultRootWindow(self.display),
                          _PROPERTY_CHANGE_MASK)
        _x11.XSync(self.display, 0)
        self.partial = {}  # by sending window, as two senders' pieces may interleave
        self.received = []

    def close(self):
        if self.display:
            _x11.XCloseDisplay(self.display)
            self.display = None

    def messages(self):
        """Every message completed so far, oldest first."""
        event = _ClientMessage()
        while _x11.XPending(self.display):
            _x11.XNextEvent(self.display, ctypes.byref(event))
            if event.type != _CLIENT_MESSAGE or event.format != 8:
                continue
            if event.message_type == self.begin:
                self.partial[event.window] = b""
            elif event.message_type != self.more or event.window not in self.partial:
                continue
            piece = ctypes.string_at(ctypes.addressof(event.data), 20)
            text = self.partial[event.window] + piece
            if b"\0" in text:
                self.received.append(text.split(b"\0")[0].decode(errors="replace"))
                del self.partial[event.window]
            else:
                self.partial[event.window] = text
        return self.received


_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.c_void_p]
# The answer goes to the root window for the clients that select one of these there (Qt sends
# it for StructureNotify, other toolkits for SubstructureNotify).
_STRUCTURE_NOTIFY_MASK = 1 << 17
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


def ping(display_name, window, timeout=30.0):
    """Sends the program that owns `window` a _NET_WM_PING and waits for its answer, which the
    program sends back to the root window from its event loop, Qt's and Wine's alike: once it has
    come, the program has handled every event that reached it before the ping. Returns False if
    no answer came within `timeout` seconds."""
    display = _x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        root = _x11.XDefaultRootWindow(display)
        protocols = _x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        net_wm_ping = _x11.XInternAtom(display, b"_NET_WM_PING", 0)
        _x11.XSelectInput(display, root, _STRUCTURE_NOTIFY_MASK | _SUBSTRUCTURE_NOTIFY_MASK)
        stamp = (time.monotonic_ns() // 1000) & 0x7FFFFFFF or 1
        message = _ClientMessage(type=_CLIENT_MESSAGE, window=window, message_type=protocols,
                                 format=32)
        message.data.l[0], message.data.l[1], message.data.l[2] = net_wm_ping, stamp, window
        _x11.XSendEvent(display, window, 0, 0, ctypes.byref(message))
        _x11.XSync(display, 0)
        event = _ClientMessage()
        deadline = time.monotonic() + scaled(timeout)
        while time.monotonic() < deadline:
            while _x11.XPending(display):
                _x11.XNextEvent(display, ctypes.byref(event))
                if (event.type == _CLIENT_MESSAGE and event.message_type == protocols and
                        event.data.l[0] == net_wm_ping and event.data.l[1] == stamp):
                    return True
            time.sleep(0.002)
        return False
    finally:
        _x11.XCloseDisplay(display)


_x11.XGetSelectionOwner.restype = ctypes.c_ulong
_x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def selection_owner(display_name, selection=b"CLIPBOARD"):
    """The window that owns the selection, 0 for none: asked of the X server alone, so that
    polling it costs the owner nothing, unlike asking for a copied text of ten megabytes."""
    display = _x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        return _x11.XGetSelectionOwner(display, _x11.XInternAtom(display, selection, 0))
    finally:
        _x11.XCloseDisplay(display)
