#!/usr/bin/env python3
"""Kills conversions at every instant of their first milliseconds and checks
what each left on the clipboard: the text that was there before the run, or
the run's whole text, never anything else (an empty clipboard, a part).

  kill_sweep.py <runs> <folder> <input> <set command> <get command>
                <program command...>

Each run puts a sentinel of its own on the clipboard (the set command reads
it on its standard input), waits until the get command gives it back,
starts the program command with <input> in <folder>, kills it with SIGKILL
after a delay spread over 0 to 10 ms, lets what it started settle, and
reads the clipboard with the get command. The set and get commands run
under sh -c; the program command may begin with env and its settings
(which choose the helper), since env becomes the program. Prints how the
runs ended; exits 1 when any left something else.
"""
import base64
import os
import signal
import subprocess
import sys
import time

LONGEST_DELAY = 0.010  # seconds
# Long enough for a helper that was wrongly let see the end of its input to
# take the selection it would take.
SETTLE = 0.3


def read_clipboard(get_command):
    return subprocess.run(["sh", "-c", get_command], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=10).stdout


def set_sentinel(set_command, get_command, sentinel):
    # Its server lingers: it must hold none of our pipes.
    subprocess.run(["sh", "-c", set_command], input=sentinel,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=10)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if read_clipboard(get_command) == sentinel:
            return True
        time.sleep(0.005)
    return False


def main():
    runs = int(sys.argv[1])
    folder, name, set_command, get_command = sys.argv[2:6]
    program = sys.argv[6:]
    with open(os.path.join(folder, name), "rb") as source:
        whole = base64.b64encode(source.read())
    counts = {"kept": 0, "whole": 0, "other": 0}
    for run in range(runs):
        sentinel = b"sentinel-%d" % run
        if not set_sentinel(set_command, get_command, sentinel):
            print("the clipboard did not take the sentinel of run %d" % run)
            return 1
        # Denser where the run starts its helper, in its first millisecond
        # or two, than later.
        delay = LONGEST_DELAY * (run / max(runs - 1, 1)) ** 2
        child = subprocess.Popen(program + [name], cwd=folder,
                                 stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        time.sleep(delay)
        child.send_signal(signal.SIGKILL)
        child.wait()
        time.sleep(SETTLE)
        held = read_clipboard(get_command)
        if held == sentinel:
            counts["kept"] += 1
        elif held == whole:
            counts["whole"] += 1
        else:
            counts["other"] += 1
            print("run %d, killed after %.2f ms: the clipboard holds %d bytes "
                  "of something else (%r)" % (run, delay * 1000, len(held),
                                                held[:40]))
    print("%d runs: %d kept the clipboard, %d left the whole text, %d left "
          "something else" % (runs, counts["kept"], counts["whole"],
                              counts["other"]))
    return 1 if counts["other"] else 0


if __name__ == "__main__":
    sys.exit(main())
