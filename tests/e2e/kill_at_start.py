"""Ends the Windows companion the instant the program it starts exists,
again and again, and checks that the program goes with it every time.

  kill_at_start.py <runs> <marker> <command...>

Each run starts the command (the companion under Wine), waits until a
Linux process whose command line holds <marker> (the program's path)
exists, kills the command's Wine process with SIGKILL at once, and waits
for the program's process to go. Exits 1 at the first run that leaves it
behind (it is then killed), after saying so.
"""
import os
import signal
import subprocess
import sys
import time

runs = int(sys.argv[1])
marker = os.fsencode(sys.argv[2])
command = sys.argv[3:]
# Long enough for the Wine server to end a job whose last handle closed.
SETTLE = 10


def programs():
    """The Linux processes of the program; not this one, whose arguments
    hold the marker too."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                if marker in cmdline.read():
                    found.append(int(entry))
        except OSError:  # gone between the listing and the look
            pass
    return found


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while not condition() and time.time() < deadline:
        time.sleep(0.001)
    return condition()


for run in range(1, runs + 1):
    companion = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    started = wait_for(programs, 30)
    companion.kill()
    companion.wait()
    if not started:
        print("run %d: the program did not start" % run)
        sys.exit(1)
    if not wait_for(lambda: not programs(), SETTLE):
        print("run %d: the program lives on after the companion was killed"
              " as it started it" % run)
        for process in programs():
            os.kill(process, signal.SIGKILL)
        sys.exit(1)
print("%d runs: the program always went with the companion" % runs)
