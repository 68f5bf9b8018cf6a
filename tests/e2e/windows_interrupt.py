"""End-to-end: however the Windows program is ended while it writes its
output, the earlier .TXT stays as it was and nothing the run created is left.

  windows_interrupt.py <Quillverantix.exe>    (Wine loader: $WINE)

Each case runs the program under Wine on a pseudo-terminal (Wine then gives
it a console) and waits for its temporary file to hold text. It is then caught
in the middle of the write without depending on timing: its Linux process
is stopped, and the temporary and the untouched .TXT are checked to be there
while it is, before the program is ended:
  Ctrl+C       typed on the console; the process is let go to handle it,
               which it does while the write of the 267 MB text goes on.
  taskkill /F  TerminateProcess from another program: no clean-up runs.
  SIGKILL      the Wine process dies at once, as in a crash.
"""
import glob
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time

program = os.path.realpath(sys.argv[1])
wine = os.environ.get("WINE", "wine")
# A name of its own, so that taskkill cannot reach a program of another test.
image = "quill-interrupt-%d.exe" % os.getpid()


def program_processes():
    """The Linux processes that run the program's copy."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                if image.encode() in cmdline.read():
                    found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


def type_ctrl_c(terminal, stopped):
    os.write(terminal, b"\x03")
    for process in stopped:
        os.kill(process, signal.SIGCONT)


def taskkill(terminal, stopped):
    subprocess.run([wine, "taskkill", "/F", "/IM", image],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    for process in stopped:
        os.kill(process, signal.SIGCONT)


def sigkill(terminal, stopped):
    for process in stopped:
        os.kill(process, signal.SIGKILL)


CASES = [("Ctrl+C", type_ctrl_c), ("taskkill /F", taskkill),
         ("SIGKILL", sigkill)]


def drain(terminal):
    while True:
        try:
            if not os.read(terminal, 4096):
                return
        except OSError:
            return


def writing():
    """Whether the temporary holds text yet: the program is then past the
    creation of its file and in the middle of the write."""
    for temporary in glob.glob(".large.TXT.*"):
        try:
            if os.path.getsize(temporary) > 0:
                return True
        except OSError:  # gone between the listing and the look
            pass
    return False


def run_case(name, end):
    """Ends one run mid-write; returns what went wrong."""
    with open("large.TXT", "w") as old:
        old.write("previous")
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(wine, [wine, image, "large.bin"])
    deadline = time.time() + 120
    while not writing() and time.time() < deadline:
        time.sleep(0.002)
    stopped = program_processes()
    for process in stopped:
        os.kill(process, signal.SIGSTOP)
    caught = bool(stopped) and bool(glob.glob(".large.TXT.*"))
    with open("large.TXT") as output:
        caught = caught and output.read() == "previous"
    end(terminal, stopped)
    drain(terminal)
    os.waitpid(pid, 0)
    # What a killed process leaves marked for deletion goes once the Wine
    # server has closed its handles, which may follow the process's end.
    deadline = time.time() + 10
    while glob.glob(".large.TXT.*") and time.time() < deadline:
        time.sleep(0.05)
    if not caught:
        return ["not caught in the middle of its write"]
    failures = []
    with open("large.TXT") as output:
        if output.read() != "previous":
            failures.append("the earlier .TXT was changed")
    leftovers = glob.glob(".large.TXT.*")
    if leftovers:
        failures.append("temporary file left: %s" % leftovers)
        for leftover in leftovers:
            os.remove(leftover)
    return failures


work = tempfile.mkdtemp()
try:
    os.chdir(work)
    shutil.copy(program, image)
    with open("large.bin", "wb") as large:
        large.write(os.urandom(200 * 1024 * 1024))
    failed = False
    for name, end in CASES:
        failures = run_case(name, end)
        for failure in failures:
            print("FAIL: %s while writing: %s" % (name, failure))
        if not failures:
            print("%s while writing: the earlier .TXT is kept, nothing left"
                  % name)
        failed = failed or bool(failures)
    sys.exit(1 if failed else 0)
finally:
    shutil.rmtree(work, ignore_errors=True)
