"""How long the end-to-end tests wait. Every deadline is what a quiet machine needs with room to
spare, times E2E_TIME_FACTOR: scripts/lib/load sets it by how busy it makes the machine, and the
trees scale CTest's time limits by the same factor (FRONTEND_TIME_FACTOR), so a loaded run waits
longer rather than failing where the program is right."""
import os

TIME_FACTOR = float(os.environ.get("E2E_TIME_FACTOR") or 1)


def scaled(seconds):
    """`seconds` on a quiet machine, as long as this run's load makes them."""
    return seconds * TIME_FACTOR
