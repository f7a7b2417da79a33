"""Both programs beside peers that never answer, or answer as they should not (fixtures in
silent_peers.py).

A clipboard owner that never answers: a paste (Ctrl+V, Shift+Insert, a middle click) is abandoned
after one wait, the box keeps its text, keys typed meanwhile arrive after it in their order, and
the window answers the window manager's ping throughout; the context menu shows at once. A session
bus that never answers: the window shows and works. A clipboard owner that answers late, slowly,
without end or with a false size: the late answer is not taken for a later paste, Esc and a close
request act at once, a paste ends at its time limit and at its size cap (telling the user why),
and a false size does not end the program. (The display that never answers is in
display_e2e.py, with the other displays that cannot be used.)"""
import os
import statistics
import tempfile
import time
import unittest
from pathlib import Path

from deadlines import scaled
from desktop import DesktopTest, centre, wait_until
from processes import start
from sessions import popup_menus
from silent_peers import ClipboardOwner, Pinger, SilentOwner, SilentSocket
from windows import FRONTLITE, LITE, LITE_ROWS

# The toolkit alone waited 15 s per paste (three requests of 5 s each); one wait is 5 s.
PASTE_GIVEN_UP_WITHIN = 10.0
# The window manager takes a window that has not answered its ping for hung: answered typically
# within 0.2 s, and never later than 1 s on a loaded machine.
PING_ANSWERED_WITHIN = 0.2
PING_ANSWERED_AT_THE_LATEST = 1.0
# A paste's whole time limit is 30 s; the rest is room for a loaded machine.
PASTE_ENDS_WITHIN = 50.0
# Esc or a close request while a paste waits: the program ends at once, not after the paste.
# An owner of 10 bytes every 3 s, each within the wait for a piece, would hold it for ever.
ENDS_AT_ONCE_WITHIN = 10.0
# The paste's cap is 128 MiB; what the program may hold at its peak for an endless owner.
PEAK_MEMORY_AT_MOST = 1 << 30
OLD_LINK = "https://OLD.example/sub?token=late"
NEW_LINK = "https://NEW.example/sub?token=now"


class SilentClipboardOwner(DesktopTest):
    def setUp(self):
        self.process = start(self, FRONTLITE)
        self.window = self.desktop.wait_active(LITE)
        self.box = LITE_ROWS[0].source
        self.desktop.click_in(self.window, *centre(self.box))
        self.desktop.type("abc")
        self.pinger = Pinger(self.desktop.env["DISPLAY"])
        self.addCleanup(self.pinger.close)

    def own_silently(self):
        owner = SilentOwner(self.desktop.env["DISPLAY"])
        self.addCleanup(owner.close)
        return owner

    def test_a_paste_is_abandoned_after_one_wait_and_the_window_answers_meanwhile(self):
        left, top, width, height = self.box
        pastes = {
            "Ctrl+V": lambda: self.desktop.key("ctrl+v"),
            "Shift+Insert": lambda: self.desktop.key("shift+Insert"),
            # At the box's right end, after the text, where the caret is.
            "a middle click": lambda: self.desktop.click(
                self.desktop.geometry(self.window)[0] + left + width - 4,
                self.desktop.geometry(self.window)[1] + top + height // 2, button=2),
        }
        typed = "abc"
        for name, paste in pastes.items():
            with self.subTest(name):
                owner = self.own_silently()
                started = time.monotonic()
                paste()
                self.desktop.type("x")  # handled after the paste, in its order
                typed += "x"
                pings = [self.pinger.ping(self.window, timeout=20) for _ in range(5)]
                self.assertNotIn(None, pings, "the window did not answer a ping")
                self.assertLess(max(pings), scaled(PING_ANSWERED_AT_THE_LATEST), pings)
                self.assertLess(statistics.median(pings), scaled(PING_ANSWERED_WITHIN), pings)
                owner.close()
                self.assertEqual(self.desktop.copy_focused_box().decode(), typed)
                self.assertLess(time.monotonic() - started, scaled(PASTE_GIVEN_UP_WITHIN))
                self.assertIsNone(self.process.poll())

    def test_the_context_menu_shows_at_once(self):
        self.own_silently()
        left, top, _, _ = self.desktop.geometry(self.window)
        x, y = centre(self.box)
        # Elsewhere than the click that focused the box, so the time is the menu's alone.
        self.desktop.move_pointer(left + x + 10, top + y)
        started = time.monotonic()
        self.desktop.click(left + x + 10, top + y, button=3)
        wait_until(lambda: popup_menus(self.desktop, FRONTLITE), what="the context menu")
        self.assertLess(time.monotonic() - started, scaled(2.0))
        self.desktop.key("Escape")


class MisbehavingClipboardOwner(DesktopTest):
    """frontlite's first source box, holding "abc", pasted into from owners that answer late,
    slowly, without end, or with a false size."""

    def begin(self, command=FRONTLITE):
        self.process = start(self, command)
        self.window = self.desktop.wait_active(LITE)
        self.desktop.click_in(self.window, *centre(LITE_ROWS[0].source))
        self.desktop.type("abc")

    def owner(self, text, **behaviour):
        owner = ClipboardOwner(self.desktop.env["DISPLAY"], text, **behaviour)
        self.addCleanup(owner.close)
        return owner

    def test_a_late_answer_is_not_taken_for_the_next_paste(self):
        self.begin()
        for form, piece in (("whole", 0), ("incremental", 8)):
            with self.subTest(form):
                late = self.owner(OLD_LINK, hold=True, piece=piece)
                self.desktop.key("ctrl+a", "ctrl+v")
                late.wait_for("asked")
                now = self.owner(NEW_LINK, hold=True)
                # Held until the first paste has been given up, then asked of the new owner.
                self.desktop.key("ctrl+a", "ctrl+v")
                now.wait_for("asked")
                late.answer()
                late.wait_for("answered")
                now.answer()
                now.wait_for("answered")
                self.assertEqual(self.desktop.copy_focused_box().decode(), NEW_LINK)
                late.close()
                now.close()

    def ends_at_once_while_a_paste_waits(self, action):
        self.begin()
        owner = self.owner("0123456789", piece=10, interval=3.0, endless=True)
        self.desktop.key("ctrl+v")
        owner.wait_for("piece 1")
        started = time.monotonic()
        action()
        self.assertEqual(self.process.wait(60), 0)
        self.assertLess(time.monotonic() - started, scaled(ENDS_AT_ONCE_WITHIN))

    def test_esc_acts_at_once_while_a_paste_waits(self):
        self.ends_at_once_while_a_paste_waits(lambda: self.desktop.key("Escape"))

    def test_a_close_request_acts_at_once_while_a_paste_waits(self):
        self.ends_at_once_while_a_paste_waits(lambda: self.desktop.request_close(self.window))

    def test_a_paste_ends_at_its_time_limit_and_the_box_keeps_its_text(self):
        self.begin()
        owner = self.owner("0123456789", piece=10, interval=3.0, endless=True)
        started = time.monotonic()
        self.desktop.key("ctrl+v")
        owner.wait_for("piece 1")
        self.desktop.type("x")
        self.assertEqual(self.desktop.copy_focused_box(timeout=PASTE_ENDS_WITHIN).decode(), "abcx")
        self.assertLess(time.monotonic() - started, scaled(PASTE_ENDS_WITHIN))
        self.assertIsNone(self.process.poll())

    def test_an_endless_paste_stops_at_its_cap_and_tells_the_user(self):
        self.begin()
        # Pieces of 8 MiB: the cap is passed in 17 of them, well within the paste's time limit
        # even on a loaded machine, where each piece's round trip can take a second.
        owner = self.owner("", piece=8 << 20, endless=True)
        self.desktop.key("ctrl+v")
        told = self.desktop.wait_window("信息：", timeout=120)
        # The program has given the paste up; the owner goes, so that the test's own reading of
        # the clipboard below does not meet its endless answer.
        owner.close()
        status = Path(f"/proc/{self.desktop.program_pid(self.process)}/status").read_text()
        peak = int(status.split("VmHWM:")[1].split()[0]) * 1024
        self.assertLess(peak, PEAK_MEMORY_AT_MOST)
        self.desktop.screenshot("paste_too_large")
        self.desktop.run("xdotool", "windowactivate", "--sync", str(told), "key", "Return")
        self.desktop.wait_active(LITE)
        self.assertEqual(self.desktop.copy_focused_box().decode(), "abc")

    @unittest.skipIf("ASAN_OPTIONS" in os.environ,
                     "AddressSanitizer maps its shadow memory beyond any address-space limit")
    def test_a_false_size_claim_does_not_end_the_program(self):
        # An address space of 3 GB, which a reservation of the 4 GiB claimed cannot fit.
        self.begin(["prlimit", "--as=3000000000", FRONTLITE])
        link = "https://example.com/sub?a=123"  # 30 bytes
        self.owner(link, piece=30, claim=4294967295)
        self.desktop.key("ctrl+v")
        self.assertEqual(self.desktop.copy_focused_box().decode(), "abc" + link)
        self.assertIsNone(self.process.poll())


class SilentSessionBus(DesktopTest):
    """A session bus announced in DBUS_SESSION_BUS_ADDRESS that takes every connection and never
    answers: the accessibility bridge, which asks it for the accessibility bus as the first label
    is named, kept the window from ever showing."""

    def test_the_window_shows_and_works(self):
        with tempfile.TemporaryDirectory() as directory:
            bus = SilentSocket(Path(directory) / "bus")
            self.addCleanup(bus.close)
            process = self.desktop.launch(
                FRONTLITE, {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus.path}"},
                session_bus=False)
            self.addCleanup(self.desktop.kill, process)
            window = self.desktop.wait_active(LITE, timeout=20)
            self.assertGreater(bus.accepted, 0, "the program never asked the bus")
            self.desktop.paste(window, LITE_ROWS[0].source, b"https://example.com/sub")
            self.desktop.click_in(window, *centre(LITE_ROWS[0].button))
            link = self.desktop.read_box(window, LITE_ROWS[0].result)
            self.assertIn(b"example.com", link)


if __name__ == "__main__":
    unittest.main()
