"""How long the end-to-end tests wait. Every deadline is what a quiet machine needs with room to
spare, stretched by how busy the machine is while the test waits: a tool process or a window's
answer on a machine with more runnable processes than cores waits its turn for one. The tests
find that out for themselves, from the kernel's count of runnable processes, so a loaded run (the
suites run side by side, or beside scripts/lib/load) waits longer rather than failing where the
program is right, and nobody has to tell them. E2E_TIME_FACTOR, when set, is a least factor on
top of that (a machine slower than the load shows, such as an emulated one)."""
import os

TIME_FACTOR = float(os.environ.get("E2E_TIME_FACTOR") or 1)
CORES = os.cpu_count() or 1
# How much more than its fair share of a core a waiting test allows for: a window's answer takes
# several processes their turns (the tool, the X server, the window manager, the program).
HEADROOM = 1.5
# No wait stretches further than this (four busy processes a core make about five): a wait for
# what will not come must still end within a test's time.
MOST = 6.0


def busy_factor():
    """How many times longer than on a quiet machine a step takes now: the runnable processes
    per core over the last minute (the kernel's load average, which follows a load that comes
    or goes within a minute, unlike a count at one moment, which swings with every process a
    tool starts), with headroom; never less than 1."""
    try:
        with open("/proc/loadavg") as loadavg:
            load = float(loadavg.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 1.0
    return min(MOST, max(1.0, HEADROOM * load / CORES))


def factor():
    """The factor every deadline is stretched by now."""
    return max(TIME_FACTOR, busy_factor())


def scaled(seconds):
    """`seconds` on a quiet machine, as long as the machine's present load makes them."""
    return seconds * factor()
