"""Programs started the way a desktop session starts them, each on a private session bus of its
own (dbus-run-session), so that no test reaches the bus of the machine it runs on."""
import os
import signal
import subprocess


def launch(desktop, program, extra_env=None, stderr=subprocess.DEVNULL):
    """Starts `program` under dbus-run-session on the test desktop, in a process group of its own
    so that end() reaches the program and not only the bus's runner."""
    process = subprocess.Popen(["dbus-run-session", "--", program],
                               env={**desktop.env, **(extra_env or {})},
                               stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)
    desktop.processes.append(process)
    return process


def end(process):
    """Ends the program, its bus and its runner, if they still run."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
