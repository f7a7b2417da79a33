"""Chinese typed as a user types it: through fcitx5 and its pinyin input method, which reach the
program over the session bus (Qt's fcitx5 module, QT_IM_MODULE=fcitx). fcitx5 runs on the test's
private session bus with settings of its own: a group of the US keyboard and pinyin. The bus is
the user's bus of a desktop session, $XDG_RUNTIME_DIR/bus, and the program is started with
DBUS_SESSION_BUS_ADDRESS unset, as such a session starts it: it must find the bus there, as
libdbus would. The test types "nihao" and a space into a box and reads the box back."""
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from desktop import DesktopTest, centre, wait_until
from windows import FRONTLITE, LITE, LITE_ROWS

PROFILE = """\
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""


class Fcitx5Pinyin(DesktopTest):
    def setUp(self):
        self.home = Path(tempfile.mkdtemp(prefix="fcitx5-"))
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        (self.home / "fcitx5").mkdir()
        (self.home / "fcitx5" / "profile").write_text(PROFILE)
        self.runtime = self.home / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     f"--address=unix:path={self.runtime / 'bus'}"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.bus.stdout.close()
        self.addCleanup(lambda: (self.bus.terminate(), self.bus.wait(10)))
        self.env = {**self.desktop.env, "DBUS_SESSION_BUS_ADDRESS": address,
                    "HOME": str(self.home), "XDG_CONFIG_HOME": str(self.home),
                    "XDG_DATA_HOME": str(self.home / "data"),
                    "XDG_CACHE_HOME": str(self.home / "cache")}
        self.fcitx5 = subprocess.Popen(["fcitx5", "--disable=wayland,notificationitem,kimpanel"],
                                       env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.fcitx5.terminate(), self.fcitx5.wait(10)))
        # Asked without starting it: a call to fcitx5's name before it holds the name would have
        # the bus start another fcitx5 from its service file, with the user's settings and not
        # these, and this one would give up.
        wait_until(self.fcitx5_on_bus, 60, "fcitx5 on the session bus")

    def fcitx5_on_bus(self):
        self.assertIsNone(self.fcitx5.poll(), "fcitx5 ended")
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.fcitx.Fcitx5"], env=self.env, capture_output=True, text=True, timeout=30)
        return answer.stdout.split()[-1:] == ["true"]

    def remote(self, *arguments):
        return subprocess.run(["fcitx5-remote", *arguments], env=self.env, capture_output=True,
                              text=True, timeout=30)

    def test_pinyin_types_chinese_into_a_box(self):
        program = self.desktop.launch(
            ["env", "-u", "DBUS_SESSION_BUS_ADDRESS", f"XDG_RUNTIME_DIR={self.runtime}",
             "QT_IM_MODULE=fcitx", FRONTLITE], self.env, session_bus=False)
        self.addCleanup(lambda: program.poll() is None and self.desktop.kill(program))
        window = self.desktop.wait_active(LITE)
        box = LITE_ROWS[0].source
        self.desktop.click_in(window, *centre(box))
        # The box's input context is fcitx5's focused one once it answers; pinyin is switched on
        # in it as the trigger key would.
        wait_until(lambda: self.remote("-o").returncode == 0 and
                   self.remote().stdout.strip() == "2", 30, "pinyin active in the box")
        self.desktop.type("nihao")
        self.desktop.key("space")
        # Pinyin off again, so that the keys that read the box back reach it as they are.
        wait_until(lambda: self.remote("-c").returncode == 0 and
                   self.remote().stdout.strip() == "1", 30, "pinyin off")
        self.assertEqual(self.desktop.read_box(window, box), "你好".encode())
        self.desktop.key("Escape")
        self.assertEqual(program.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
