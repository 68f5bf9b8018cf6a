"""Runs a command on a pseudo-terminal of its own and exits with its status;
what the command writes there goes to our standard output.

  on_terminal.py <command> [arguments...]

Ends when the command ends, even while programs it left behind (a Wine
server, say) still hold the terminal open.
"""
import os
import pty
import select
import sys

pid, terminal = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])

while True:
    ended, status = os.waitpid(pid, os.WNOHANG)
    readable, _, _ = select.select([terminal], [], [], 0.2)
    if readable:
        try:
            sys.stdout.buffer.write(os.read(terminal, 65536))
        except OSError:
            pass  # the terminal's other side is closed
    if ended:
        break
sys.stdout.flush()
sys.exit(os.waitstatus_to_exitcode(status))
