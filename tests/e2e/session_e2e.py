"""Both programs keep nothing and talk to no network: a scripted session of each runs under
strace, which records every socket, connection and file opening or change the program makes.
No socket may be of an Internet family (AF_INET, AF_INET6), and nothing may be opened for
writing, created, renamed or removed outside the places the toolkit itself uses (its runtime
directory, fontconfig's cache, ...). The test prints what the toolkit touched, so anyone can see
that the programs keep nothing of their own.

Each program also runs once with no session bus announced (no DBUS_SESSION_BUS_ADDRESS), as from
a plain X session or a cron job: it must start no bus of its own, so no process of its may
outlive it. libdbus would otherwise start one through dbus-launch when dbus-x11 is installed."""
import ctypes
import ctypes.util
import getpass
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from collections import Counter
from pathlib import Path

from deadlines import scaled
from desktop import ARTIFACTS, DesktopTest, centre, wait_until
from sessions import FrontdualWalk, click_every_row
from windows import FRONTDUAL, FRONTLITE, LITE, LITE_ROWS, LOCAL_ROWS, ONLINE_ROWS

# The *at and *2 forms too: Qt renames a file with renameat2 and glibc opens with openat, so the
# plain calls alone would miss a QFile written the usual way.
TRACED = ("socket,connect,open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,"
          "unlink,unlinkat,truncate")

# Calls that change the file system whatever their arguments.
CHANGES = {"creat", "mkdir", "mkdirat", "rename", "renameat", "renameat2", "unlink", "unlinkat",
           "truncate"}
WRITE_FLAGS = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"}

HOME = Path.home()
# Where the toolkit may write, and why. A path counts as inside a place if it is the place or
# lies below it. All but fontconfig's caches were seen in these traces; those are here because a
# machine whose fonts changed since a program last ran has fontconfig rewrite them at start.
TOOLKIT_PLACES = {
    "/dev/null": "libdbus, asked by Qt's accessibility bridge for the session bus, points the "
                 "standard descriptors of a helper it forks there; it holds nothing",
    os.environ.get("XDG_RUNTIME_DIR") or f"/tmp/runtime-{getpass.getuser()}":
        "Qt's runtime directory: Qt makes sure it exists at start (EEXIST after a first run)",
    str(HOME / ".cache/fontconfig"): "fontconfig's per-user font cache",
    "/var/cache/fontconfig": "fontconfig's system font cache",
}

# In a sanitizer tree the tests' ASAN_OPTIONS and UBSAN_OPTIONS send reports to files (log_path,
# e.g. build-asan/sanitizer-reports/report.<pid>); the sanitizer runtime makes sure their
# directory exists at start, calling mkdir on it and on each directory above it.
SANITIZER_REPORTS = sorted({
    str(Path(option.partition("=")[2]).parent)
    for variable in ("ASAN_OPTIONS", "UBSAN_OPTIONS")
    for option in os.environ.get(variable, "").split(":") if option.startswith("log_path=")})
for reports in SANITIZER_REPORTS:
    TOOLKIT_PLACES[reports] = "the sanitizer's report directory of this test tree"

LINE = re.compile(r"^(?P<pid>\d+)\s+(?:<\.\.\. )?(?P<call>\w+)(?:\(| resumed>)(?P<rest>.*)$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
FAMILY = re.compile(r"^(\w+)")
OUTCOME = re.compile(r"= (-?\d+(?: \w+)?)")


def inside(path, place):
    return path == place or path.startswith(place.rstrip("/") + "/")


def toolkit_place(call, path):
    """The toolkit place that `path` lies in, or None."""
    for place in TOOLKIT_PLACES:
        if inside(path, place):
            return place
    for reports in SANITIZER_REPORTS:
        if call.startswith("mkdir") and inside(reports, path):
            return reports
    return None


def read_trace(path):
    """(sockets, connections, writes) from an strace -f log: socket families, connection
    addresses, and (call, path, outcome) of every opening for writing or change of a file."""
    sockets, connections, writes = Counter(), Counter(), []
    for line in Path(path).read_text(errors="replace").splitlines():
        match = LINE.match(line)
        if not match or "resumed>" in line:  # a resumed call's arguments were on its first line
            continue
        call, rest = match["call"], match["rest"]
        outcome = OUTCOME.search(rest)
        outcome = outcome[1] if outcome else "unfinished"
        if call == "socket":
            sockets[FAMILY.match(rest)[1]] += 1
        elif call == "connect":
            connections[rest.split(", ", 1)[1].rsplit("}", 1)[0] + "}"] += 1
        elif call in CHANGES or call.startswith("open"):
            flags = set(re.findall(r"\bO_[A-Z]+\b", rest))
            if call in CHANGES or flags & WRITE_FLAGS:
                for name in STRING.findall(rest):
                    writes.append((call, name, outcome))
    return sockets, connections, writes


def processes_marked(mark, but):
    """(pid, command) of each process whose environment holds `mark`, other than `but`: every
    process a program starts inherits its environment, a daemon started for it too."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == but:
            continue
        try:
            if mark.encode() in (entry / "environ").read_bytes().split(b"\0"):
                found.append((int(entry.name), (entry / "comm").read_text().strip()))
        except OSError:  # ended meanwhile, or not ours to read
            pass
    return found


class Isolation(DesktopTest):
    def traced(self, program, name, drive, without_bus=False):
        """Runs `program` under strace while `drive` walks through it, checks its log and prints
        what the toolkit touched. `without_bus`: with no session bus announced."""
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        log = ARTIFACTS / f"{name}.strace"
        mark = f"FRONTEND_ISOLATION_RUN={name}-{time.monotonic_ns()}"
        unset = ["-u", "DBUS_SESSION_BUS_ADDRESS"] if without_bus else []
        process = self.desktop.launch(["env", *unset, mark, "strace", "-f", "-qq",
                                       "-e", f"trace={TRACED}", "-o", str(log), program],
                                      session_bus=not without_bus)
        drive()
        try:
            code = process.wait(scaled(30))
        except subprocess.TimeoutExpired:
            code = None  # strace -f waits for every process it follows, one left running too
        left = processes_marked(mark, but=process.pid)
        for pid, _ in left:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(left, [], "processes left running after the program ended")
        self.assertEqual(process.wait(scaled(10)) if code is None else code, 0)

        sockets, connections, writes = read_trace(log)
        print(f"\n{name}: sockets by family: {dict(sockets)}")
        for address, count in sorted(connections.items()):
            print(f"{name}: connect x{count}: {address}")
        self.assertIn("AF_UNIX", sockets)  # the X display: the trace did see the program
        self.assertEqual({f for f in sockets if f in ("AF_INET", "AF_INET6")}, set())

        elsewhere = []
        for call, path, outcome in writes:
            place = toolkit_place(call, path)
            if place is None:
                elsewhere.append((call, path, outcome))
            else:
                print(f"{name}: known place: {call} {path} -> {outcome}: {TOOLKIT_PLACES[place]}")
        if not writes:
            print(f"{name}: nothing opened for writing, created, renamed or removed")
        self.assertEqual(elsewhere, [], f"see {log}")

    def test_frontdual_keeps_nothing_and_opens_no_internet_socket(self):
        def drive():
            walk = FrontdualWalk(self.desktop)
            try:
                walk.greet()
                walk.cycle(lambda w: click_every_row(self.desktop, w, LOCAL_ROWS),
                           lambda w: click_every_row(self.desktop, w, ONLINE_ROWS))
                for _ in range(4):
                    walk.cycle()
                walk.end()
            finally:
                walk.close()

        self.traced(FRONTDUAL, "frontdual", drive)

    def test_frontlite_keeps_nothing_and_opens_no_internet_socket(self):
        def drive():
            window = self.desktop.wait_active(LITE)
            for row in LITE_ROWS:
                self.desktop.click_in(window, *centre(row.source))
                self.desktop.type("https://example.com/sub?token=abc")
                self.desktop.click_in(window, *centre(row.button))
                link = self.desktop.read_box(window, row.result).decode()
                row.check_link(self, link, "https://example.com/sub?token=abc")
            self.desktop.key("Escape")

        self.traced(FRONTLITE, "frontlite", drive)

    def test_without_a_session_bus_neither_program_starts_one(self):
        def drive_frontlite():
            self.desktop.wait_active(LITE)
            self.desktop.key("Escape")

        def drive_frontdual():
            walk = FrontdualWalk(self.desktop)
            try:
                walk.greet()
                walk.cycle()
                walk.end()
            finally:
                walk.close()

        for program, name, drive in ((FRONTLITE, "frontlite-without-bus", drive_frontlite),
                                     (FRONTDUAL, "frontdual-without-bus", drive_frontdual)):
            with self.subTest(name):
                self.traced(program, name, drive, without_bus=True)


LISTED_APPLICATIONS = """\
import pyatspi
print("\\n".join(app.name for app in pyatspi.Registry.getDesktop(0) if app is not None))
"""


class XAnnouncement:
    """The bus address an X session announces for autolaunch, as dbus-launch does: a window of
    ours owns the selection _DBUS_SESSION_BUS_SELECTION_<user>_<machine id> and carries the
    address in its _DBUS_SESSION_BUS_ADDRESS property, until close()."""

    def __init__(self, display, address):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
            [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_char_p, ctypes.c_int]
        x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(display.encode())
        window = x11.XCreateSimpleWindow(self.display, x11.XDefaultRootWindow(self.display),
                                         0, 0, 1, 1, 0, 0, 0)
        machine = Path("/etc/machine-id").read_text().strip()
        selection = x11.XInternAtom(
            self.display, f"_DBUS_SESSION_BUS_SELECTION_{getpass.getuser()}_{machine}".encode(), 0)
        property_atom = x11.XInternAtom(self.display, b"_DBUS_SESSION_BUS_ADDRESS", 0)
        string_atom = 31  # XA_STRING
        x11.XChangeProperty(self.display, window, property_atom, string_atom, 8, 0,
                            address.encode(), len(address.encode()))
        x11.XSetSelectionOwner(self.display, selection, window, 0)
        x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class FoundBus(DesktopTest):
    """With DBUS_SESSION_BUS_ADDRESS unset the program uses the bus libdbus would find on its
    own: the user's bus at $XDG_RUNTIME_DIR/bus (a desktop started by systemd's user instance),
    or the one the X session announces. A screen reader on that bus hears the program. Nothing
    announces the accessibility bus on the X root window here, so the session bus is the only way
    to it; today's programs set "disabled:" and were heard by nobody."""

    def test_the_bus_found_without_the_variable_reaches_the_accessibility_bus(self):
        for where in ("runtime directory", "X session"):
            with self.subTest(where):
                runtime = Path(tempfile.mkdtemp(prefix="runtime-"))
                runtime.chmod(0o700)
                self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
                socket = runtime / ("bus" if where == "runtime directory" else "announced")
                bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                        f"--address=unix:path={socket}"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                address = bus.stdout.readline().strip()
                bus.stdout.close()
                self.addCleanup(lambda bus=bus: (bus.terminate(), bus.wait(10)))
                if where == "X session":
                    announcement = XAnnouncement(self.desktop.env["DISPLAY"], address)
                    self.addCleanup(announcement.close)
                self.heard_on(address, runtime)

    def heard_on(self, address, runtime):
        # No DISPLAY: the launcher then puts no AT_SPI_BUS property on the root window.
        quiet = {k: v for k, v in self.desktop.env.items() if k != "DISPLAY"}
        launcher = subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            env={**quiet, "DBUS_SESSION_BUS_ADDRESS": address},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            process = self.desktop.launch(
                ["env", "-u", "DBUS_SESSION_BUS_ADDRESS", f"XDG_RUNTIME_DIR={runtime}",
                 "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", FRONTLITE], session_bus=False)
            self.addCleanup(lambda: process.poll() is None and self.desktop.kill(process))
            self.desktop.wait_active(LITE)

            def listed():
                names = subprocess.run(
                    ["/usr/bin/python3", "-c", LISTED_APPLICATIONS], capture_output=True,
                    text=True, env={**self.desktop.env, "DBUS_SESSION_BUS_ADDRESS": address},
                    timeout=60).stdout
                return "frontlite" in names.split()

            wait_until(listed, 60, f"frontlite on the accessibility bus of {address}")
            self.desktop.key("Escape")
            self.assertEqual(process.wait(30), 0)
        finally:
            launcher.terminate()
            launcher.wait(10)


class WithoutRuntimeDirectory(DesktopTest):
    """With XDG_RUNTIME_DIR unset (a su session, a cron job), the toolkit made runtime-<user> in
    the temporary directory, left it behind and warned about it: nothing may be written there,
    and nothing said."""

    def test_nothing_is_written_and_nothing_said(self):
        runtime = self.desktop.env.pop("XDG_RUNTIME_DIR", None)
        if runtime is not None:
            self.addCleanup(self.desktop.env.__setitem__, "XDG_RUNTIME_DIR", runtime)

        def frontlite_session():
            self.desktop.wait_active(LITE)
            self.desktop.key("Escape")

        def frontdual_session():
            walk = FrontdualWalk(self.desktop)
            try:
                walk.greet()
                walk.end()
            finally:
                walk.close()

        for program, session in ((FRONTLITE, frontlite_session), (FRONTDUAL, frontdual_session)):
            with self.subTest(program=os.path.basename(program)), \
                    tempfile.TemporaryDirectory() as temporary, \
                    tempfile.TemporaryFile() as said:
                process = self.desktop.launch(program, {"TMPDIR": temporary}, stderr=said)
                session()
                self.assertEqual(process.wait(scaled(30)), 0)
                said.seek(0)
                lines = [line for line in said.read().decode(errors="replace").splitlines()
                         if not line.startswith("dbus-daemon[")]
                self.assertEqual(lines, [])
                self.assertEqual(sorted(os.listdir(temporary)), [])


if __name__ == "__main__":
    unittest.main()
