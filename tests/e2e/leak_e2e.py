"""frontdual, built with AddressSanitizer, keeps no memory it no longer needs over a long session:
each conversion window is opened and closed 200 times by keys, every convert button is clicked,
and a ten-megabyte link is pasted and converted once. At exit LeakSanitizer must report no leak
that our code allocated (leaks wholly inside the toolkit are listed, not failed on), and the
resident memory after the last of the 200 cycles must be within 5 % of what it was after the
first.

The two checks need the sanitizer set differently, so each runs its own session. Leak stacks must
reach our frames through the toolkit's libraries, which are built without frame pointers: that
takes slow unwinding and deep stacks, and AddressSanitizer keeps every distinct stack it met, so
its own store grew the process by 6 MB (+9 %) in the first 50 cycles with nothing leaked. The
size session records one frame per allocation and no quarantine of freed blocks (with the
default 256 MB quarantine a session grew from 62 MB to 340 MB with nothing leaked), and so
measures what the program itself holds.

Runs only in a tree configured with FRONTEND_SANITIZERS containing "address"."""
import re
import unittest
from pathlib import Path

from deadlines import scaled
from desktop import ARTIFACTS, DesktopTest, centre
from processes import status
from sessions import FrontdualWalk, click_every_row
from windows import FRONTDUAL, LOCAL_ROWS, ONLINE_ROWS

CYCLES = 200
SUPPRESSIONS = Path(__file__).with_name("lsan.supp")
SOURCE_ROOT = Path(__file__).resolve().parents[2]
OUR_DIRECTORIES = [f"{SOURCE_ROOT}/{part}/" for part in ("core", "winlayer", "frontlite",
                                                         "frontdual")]
OUR_NAMESPACES = ("core::", "winlayer::", "frontlite::", "frontdual::")
# Frames that run an event loop: what is allocated above them without a frame of ours in between
# was the toolkit's own doing while it handled events (a stack from a Qt cache filled during a
# repaint passes through winlayer::Application::run and main below its QEventLoop::exec).
EVENT_LOOPS = re.compile(r" in (QEventLoop::exec|Q(Core|Gui|)Application::exec|QDialog::exec|"
                         r"QThread::exec|start_thread)\b")
LEAK_CHECK = {
    "ASAN_OPTIONS": "detect_leaks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0:"
                    "malloc_context_size=60",
    "LSAN_OPTIONS": f"suppressions={SUPPRESSIONS}:print_suppressions=0",
}
SIZE_CHECK = {
    "ASAN_OPTIONS": "detect_leaks=0:allocator_may_return_null=1:malloc_context_size=1:"
                    "quarantine_size_mb=0",
}
LEAK = re.compile(r"^(Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object\(s\)")


def leaks(report):
    """(heading, frames) of each leak in a LeakSanitizer report."""
    found, frames = [], None
    for line in report.splitlines():
        if LEAK.match(line):
            frames = []
            found.append((line, frames))
        elif frames is not None and line.strip().startswith("#"):
            frames.append(line.strip())
        else:
            frames = None
    return found


def ours(frame, program):
    return (any(namespace in frame for namespace in OUR_NAMESPACES)
            or any(directory in frame for directory in OUR_DIRECTORIES)
            or f"({program}+" in frame)


def allocated_by_us(frames, program):
    """The frame of ours between the allocation and the event loop that ran it, or None."""
    for frame in frames:
        if EVENT_LOOPS.search(frame):
            return None
        if ours(frame, program):
            return frame
    return None


class Leaks(DesktopTest):
    def setUp(self):
        self.program = str(Path(FRONTDUAL).resolve())

    def session(self, name, sanitizer):
        """Runs the scripted session; returns the program's exit code, its stderr, and its
        resident size in kB after the first cycle and after the last."""
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        report_path = ARTIFACTS / f"{name}.stderr"
        with open(report_path, "wb") as stderr:
            process = self.desktop.launch(self.program, sanitizer, stderr)
        walk = FrontdualWalk(self.desktop)
        self.addCleanup(walk.close)

        def local(window):
            click_every_row(self.desktop, window, LOCAL_ROWS)
            row = LOCAL_ROWS[0]
            self.desktop.paste(window, row.source,
                  b"https://example.com/" + b"a" * (10 * 1024 * 1024))
            self.desktop.click_in(window, *centre(row.button))

        walk.greet()
        # Esc after the ten-megabyte conversion waits behind it in the event queue; the mode
        # window is active again once the conversion and the redrawing of both boxes are done.
        walk.close_timeout = 180
        walk.cycle(local, lambda window: click_every_row(self.desktop, window, ONLINE_ROWS))
        walk.close_timeout = 20
        first = status(self.desktop.program_pid(process), "VmRSS") // 1024
        for _ in range(CYCLES - 1):
            walk.cycle()
        last = status(self.desktop.program_pid(process), "VmRSS") // 1024
        walk.end()
        code = process.wait(scaled(120))
        report = report_path.read_text(errors="replace")
        self.assertNotIn("ERROR: AddressSanitizer", report)
        self.assertNotIn("runtime error:", report)
        return code, report, first, last

    def test_a_long_session_leaks_nothing_of_ours(self):
        code, report, _, _ = self.session("leak_e2e-leaks", LEAK_CHECK)
        found = leaks(report)
        print("\nsuppressed, not shown by LeakSanitizer:",
              [line for line in SUPPRESSIONS.read_text().splitlines()
               if line and not line.startswith("#")])
        mine = []
        for heading, frames in found:
            if allocated_by_us(frames, self.program):
                mine.append(f"{heading}\n  " + "\n  ".join(frames))
            else:
                top = [frame for frame in frames[1:] if " in " in frame][:3] or frames[1:3]
                print(f"toolkit leak, ignored: {heading}\n  " + "\n  ".join(top))
        if not found:
            print("no leak reported beyond the suppressed ones")
        self.assertEqual(mine, [])
        # A reported leak, even the toolkit's, makes the program end with 1 instead of 0.
        if not found:
            self.assertEqual(code, 0, report[-2000:])

    def test_a_long_session_ends_the_size_it_was_after_its_first_cycle(self):
        code, _, first, last = self.session("leak_e2e-size", SIZE_CHECK)
        print(f"\nresident after the first cycle {first} kB, after cycle {CYCLES} {last} kB "
              f"({100 * (last - first) / first:+.1f} %)")
        self.assertEqual(code, 0)
        self.assertLessEqual(last, first * 1.05)


if __name__ == "__main__":
    unittest.main()
