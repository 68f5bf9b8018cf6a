"""End-to-end: Ctrl+C on the console while the Windows program writes its
output leaves the earlier .TXT as it was and no temporary file.

Runs the program under Wine on a pseudo-terminal (Wine then gives it a
console), waits for its temporary file to appear and types Ctrl+C.
  windows_interrupt.py <Quillverantix.exe>    (Wine loader: $WINE)
"""
import glob
import os
import pty
import shutil
import sys
import tempfile
import time

program = os.path.realpath(sys.argv[1])
wine = os.environ.get("WINE", "wine")
work = tempfile.mkdtemp()
try:
    os.chdir(work)
    with open("large.bin", "wb") as large:
        large.write(os.urandom(200 * 1024 * 1024))
    with open("large.TXT", "w") as old:
        old.write("previous")

    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(wine, [wine, program, "large.bin"])
    deadline = time.time() + 120
    while not glob.glob(".large.TXT.*") and time.time() < deadline:
        time.sleep(0.002)
    os.write(terminal, b"\x03")
    while True:
        try:
            if not os.read(terminal, 4096):
                break
        except OSError:
            break
    os.waitpid(pid, 0)

    failures = []
    with open("large.TXT") as output:
        if output.read() != "previous":
            failures.append("the earlier .TXT was changed")
    leftovers = glob.glob(".large.TXT.*")
    if leftovers:
        failures.append("temporary file left: %s" % leftovers)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print("Ctrl+C while writing: the earlier .TXT is kept, nothing left")
finally:
    shutil.rmtree(work, ignore_errors=True)
