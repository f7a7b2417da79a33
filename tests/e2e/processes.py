"""What the suites read of a running program from /proc, and the limits they set on it with
prlimit: its memory (/proc/<pid>/status), its processor time, and its memory limit."""
from pathlib import Path

MiB = 1 << 20


def status(pid, field):
    """A size from /proc/<pid>/status in bytes: "VmRSS" (resident), "VmSize" (address space),
    "VmData" (data segment, as `prlimit --data` counts it), "VmHWM" (peak resident)."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(f"{field}:"):
            return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} in /proc/{pid}/status")


def cpu_time(pid):
    """The processor time the process has used, user and system, in clock ticks."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def limit_growth(desktop, pid, margin, kind="as"):
    """Lets the program's address space ("as", VmSize) or, where Wine has reserved its address
    space at the start, its data segment ("data", VmData) grow by `margin` bytes from now on, and
    no further."""
    limit = status(pid, {"as": "VmSize", "data": "VmData"}[kind]) + margin
    desktop.run("prlimit", f"--pid={pid}", f"--{kind}={limit}:{limit}")


def start(test, program):
    """Starts `program` on a private session bus; the test's cleanup ends it if it is still
    running."""
    process = test.desktop.launch(program)
    test.addCleanup(test.desktop.kill, process)
    return process
