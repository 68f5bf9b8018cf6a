"""End-to-end: however the Windows program is ended while it writes its
output, the earlier .TXT stays as it was and nothing the run created is left.

  windows_interrupt.py <Quillverantix.exe> <holdopen.exe>   (Wine: $WINE)

Each case runs the program under Wine on a pseudo-terminal (Wine then gives
it a console) and waits for its temporary file to hold text. It is then caught
in the middle of the write: its Linux process is stopped, and the temporary and the untouched .TXT are checked to be there
while it is, before the program is ended:
  Ctrl+C       typed on the console; the process is let go to handle it,
               which it does while the write of the 267 MB text goes on.
               The console delivers the event in its own time.
  taskkill /F  TerminateProcess from another program: no clean-up runs.
  SIGKILL      the Wine process dies at once, as in a crash.
The clipboard is held meanwhile, so that the program waits about a second
for it before it can put its .TXT in place. A run that got there first all
the same (a busy machine) must have put its whole text there, and the case
is tried again. A run interrupted by Ctrl+C must end with a status other
than 0.
Last, a run of the same .TXT in another Wine prefix (another Wine server)
while a run is stopped in its write must leave that run's temporary.
"""
import base64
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
holdopen = os.path.realpath(sys.argv[2])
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


# Each with whether the run's status must then be a failure: the program
# itself ends a run that Ctrl+C interrupted, while taskkill /F chooses the
# status of what it terminates (Wine's gives 0).
CASES = [("Ctrl+C", type_ctrl_c, True), ("taskkill /F", taskkill, False),
         ("SIGKILL", sigkill, True)]


def drain(terminal):
    """What the console shows from now until it closes."""
    shown = b""
    while True:
        try:
            part = os.read(terminal, 4096)
        except OSError:
            return shown
        if not part:
            return shown
        shown += part


# The program's last line before it puts the .TXT in place: either of the
# clipboard's two outcomes ("has been copied" or "could not be copied").
CONCLUDED = b"Base64 encoded string "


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


class ClipboardHeld:
    """Holds the clipboard, as another program using it would, while the
    block runs."""

    def __enter__(self):
        for flag in ("held.flag", "release.flag"):
            if os.path.exists(flag):
                os.remove(flag)
        self.holder = subprocess.Popen(
            [wine, holdopen, "--clipboard", "held.flag", "release.flag"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while not os.path.exists("held.flag") and time.time() < deadline:
            if self.holder.poll() is not None:
                break
            time.sleep(0.01)
        if not os.path.exists("held.flag"):
            raise RuntimeError("holdopen did not take the clipboard")
        return self

    def __exit__(self, *_):
        open("release.flag", "w").close()
        self.holder.wait(timeout=60)


def run_once(end, ends_failed):
    """Ends one run mid-write. Returns what went wrong, and whether the run
    had concluded before the end reached it."""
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
    concluded = CONCLUDED in drain(terminal)
    _, status = os.waitpid(pid, 0)
    # What a killed process leaves marked for deletion goes once the Wine
    # server has closed its handles, which may follow the process's end.
    deadline = time.time() + 10
    while glob.glob(".large.TXT.*") and time.time() < deadline:
        time.sleep(0.05)
    # A run that concluded had gone past its write before it was stopped
    # or before the end reached it: a busy machine, not a fault.
    if not caught and not concluded:
        return ["not caught in the middle of its write"], False
    failures = []
    with open("large.TXT", "rb") as output:
        kept = output.read()
    if concluded and kept != whole_text:
        failures.append("the run concluded, but the .TXT is not its text")
    if not concluded and kept != b"previous":
        failures.append("the earlier .TXT was changed")
    # A script tests the status: a run that never finished must not say 0.
    if ends_failed and not concluded and status == 0:
        failures.append("the unfinished run ended with status 0")
    leftovers = glob.glob(".large.TXT.*")
    if leftovers:
        failures.append("temporary file left: %s" % leftovers)
        for leftover in leftovers:
            os.remove(leftover)
    return failures, concluded


ATTEMPTS = 3


def run_case(name, end, ends_failed):
    """Returns what went wrong when `end` ends a run mid-write."""
    for _ in range(ATTEMPTS):
        with ClipboardHeld():
            failures, concluded = run_once(end, ends_failed)
        if failures or not concluded:
            return failures
    return ["every run concluded before it was ended (%d tries)" % ATTEMPTS]


def quiet(command, environment=None, timeout=300):
    """Runs a Wine command whose daemons must hold none of our pipes."""
    subprocess.run(command, env=environment, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=timeout, check=False)


def another_server_case():
    """A run in another Wine prefix, whose server enforces no share mode of
    this one's, must leave a live run's temporary alone. Returns what went
    wrong."""
    other = dict(os.environ, WINEPREFIX=os.path.join(work, "other-prefix"))
    quiet([wine, "wineboot", "--init"], other)
    quiet(["wineserver", "-w"], other)
    with open("large.png", "wb") as small:
        small.write(b"Man")
    failures = []
    with ClipboardHeld():
        with open("large.TXT", "w") as old:
            old.write("previous")
        live = subprocess.Popen([wine, image, "large.bin"],
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        deadline = time.time() + 120
        while not writing() and time.time() < deadline:
            time.sleep(0.002)
        stopped = program_processes()
        for process in stopped:
            os.kill(process, signal.SIGSTOP)
        temporaries = glob.glob(".large.TXT.*")
        if not stopped or not temporaries:
            failures.append("the live run was not caught writing")
        else:
            # large.png's .TXT is large.TXT too: its run clears what it
            # takes for abandoned temporaries of large.TXT.
            quiet([wine, image, "large.png"], other, timeout=120)
            gone = [name for name in temporaries if not os.path.exists(name)]
            if gone:
                failures.append("the live run's temporary was removed: %s"
                                % gone)
        for process in stopped:
            os.kill(process, signal.SIGKILL)
        live.wait()
    quiet(["wineserver", "-k"], other)
    os.remove("large.png")
    deadline = time.time() + 10
    while glob.glob(".large.TXT.*") and time.time() < deadline:
        time.sleep(0.05)
    for leftover in glob.glob(".large.TXT.*"):
        os.remove(leftover)
    return failures


work = tempfile.mkdtemp()
try:
    os.chdir(work)
    shutil.copy(program, image)
    with open("large.bin", "wb") as large:
        large.write(os.urandom(200 * 1024 * 1024))
    with open("large.bin", "rb") as large:
        whole_text = base64.b64encode(large.read())
    failed = False
    for name, end, ends_failed in CASES:
        failures = run_case(name, end, ends_failed)
        for failure in failures:
            print("FAIL: %s while writing: %s" % (name, failure))
        if not failures:
            print("%s while writing: the earlier .TXT is kept, nothing left"
                  % name)
        failed = failed or bool(failures)
    failures = another_server_case()
    for failure in failures:
        print("FAIL: a run of another Wine server: %s" % failure)
    if not failures:
        print("a run of another Wine server: the live run's temporary is kept")
    failed = failed or bool(failures)
    sys.exit(1 if failed else 0)
finally:
    shutil.rmtree(work, ignore_errors=True)
