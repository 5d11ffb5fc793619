#!/usr/bin/env python3
"""Runs the prompt in a real terminal and types at it as a person would:
checks what the terminal shows after each line, and that Ctrl-D at the start
of a line ends the session with status 0.

Usage: pty_test.py --vesk PATH
"""
import argparse
import os
import pty
import re
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import Tally  # noqa: E402

STAMP = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}"

# What is typed, and what the terminal then shows up to the next prompt: the
# echo of the line, the rendering, printed values and log entries. The
# terminal turns each newline into a carriage return and a newline.
SESSION = [
    ("var a = 1;", "var a = 1;\r\n(var a 1)\r\n> "),
    ("print a + 1;", "print a + 1;\r\n(print (+ a 1))\r\n2\r\n> "),
    ("print -nil;", "print -nil;\r\n(print (- <nil>))\r\n{now} RuntimeError [1][MINUS] Error: "
                    "value must be a number.\r\n> "),
    ("print a;", "print a;\r\n(print a)\r\n1\r\n> "),
    ("", "\r\n\r\n> "),
    ("print 1", "print 1\r\n{now} ParseError [1][EOF]: Expect ';' after expression.\r\n\r\n> "),
]


def read_until(fd, pattern, timeout=10):
    """Reads from the terminal until the text read so far matches `pattern`."""
    data = b""
    deadline = time.time() + timeout
    while not re.fullmatch(pattern, data.decode(errors="replace"), re.DOTALL):
        left = deadline - time.time()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return data.decode(errors="replace"), False
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            return data.decode(errors="replace"), False
        data += chunk
    return data.decode(errors="replace"), True


def pattern_of(expected):
    return STAMP.join(re.escape(part) for part in expected.split("{now}"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--vesk", required=True)
    o = p.parse_args()
    master, slave = pty.openpty()
    proc = subprocess.Popen([o.vesk], stdin=slave, stdout=slave, stderr=slave, close_fds=True,
                            start_new_session=True)
    os.close(slave)
    problems = []
    shown, ok = read_until(master, re.escape("> "))
    if not ok:
        problems.append(f"no first prompt: {shown!r}")
    for typed, expected in SESSION:
        if problems:
            break
        os.write(master, typed.encode() + b"\n")
        shown, ok = read_until(master, pattern_of(expected))
        if not ok:
            problems.append(f"after typing {typed!r}\n  expected: {expected!r}\n  shown:    {shown!r}")
    os.write(master, b"\x04")  # Ctrl-D at the start of a line
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = "still running"
    if status != 0:
        problems.append(f"Ctrl-D: exit status {status}, expected 0")
    os.close(master)
    tally = Tally()
    tally.record("a session at the prompt in a terminal", problems)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
