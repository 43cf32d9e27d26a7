"""Runs a command in a terminal of its own, as the user's shell would (the
foreground of a pseudo-terminal), its output copied to a file; a SIGTERM to
this script types Ctrl-C into that terminal instead. Exits with the
command's status (128 + N after signal N), so a test can end a program the
way a user does and see how it ended.

usage: in_terminal.py OUTPUT_FILE COMMAND [ARG...]
"""
import os
import pty
import select
import signal
import sys

if len(sys.argv) < 3:
    sys.exit(__doc__.strip().splitlines()[-1])
output = open(sys.argv[1], "ab", buffering=0)
pid, terminal = pty.fork()
if pid == 0:
    # As a shell starts a command in the foreground: a background job's
    # ignored Ctrl-C (this script may be one) is not passed on.
    for number in (signal.SIGINT, signal.SIGQUIT):
        signal.signal(number, signal.SIG_DFL)
    os.execvp(sys.argv[2], sys.argv[2:])

interrupt = False


def on_term(*_):
    global interrupt
    interrupt = True


signal.signal(signal.SIGTERM, on_term)


def copy_output(wait):
    """Copies what the terminal has; False once it is closed."""
    try:
        ready, _, _ = select.select([terminal], [], [], wait)
    except InterruptedError:
        return True
    if not ready:
        return True
    try:
        data = os.read(terminal, 4096)
    except OSError:  # the command and all it started have closed the terminal
        return False
    output.write(data)
    return bool(data)


status = None
while status is None:
    if interrupt:
        os.write(terminal, b"\x03")
        interrupt = False
    if not copy_output(0.2):
        break
    done, waited = os.waitpid(pid, os.WNOHANG)
    if done:
        status = waited
if status is None:
    _, status = os.waitpid(pid, 0)
while copy_output(0):
    pass
code = os.waitstatus_to_exitcode(status)
sys.exit(code if code >= 0 else 128 - code)
