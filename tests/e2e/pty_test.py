#!/usr/bin/env python3
"""Runs the prompt in a real terminal and types at it as a person would:
checks what the terminal shows after each line; that the line editor's keys
and history change what runs; that Ctrl-D on an empty line ends the session
with status 0 on a fresh line, that Ctrl-C discards the line being
edited and the session goes on; that a wrapped line is drawn again when the
window is resized (in tmux); and that the terminal is put back.

Under node (--editor node) the line editor is node's readline, which the
launcher runs, with the program's own Tab and redrawing at a new width:
the keys of libedit's own, Alt with Left and Right among them, are not
typed there.

Usage: pty_test.py --vesk COMMAND [--editor libedit|node] [--rounds N]
"""
import argparse
import fcntl
import os
import pty
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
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


# How long a test waits for what it expects before it calls the program
# hung: only a real hang takes this long, however busy the machine.
DEADLINE = 30


def shown_text(data):
    """What the terminal shows of `data`, for a test to compare: its text,
    without the sequences that only move the cursor or clear after it, and
    with the carriage returns before a newline as one."""
    text = re.sub(r"\x1b\[[0-9;]*[GJK]", "", data.decode(errors="replace"))
    return re.sub(r"\r+\n", "\r\n", text)


def read_until(fd, pattern, timeout=DEADLINE):
    """Reads from the terminal until the text read so far matches `pattern`."""
    data = b""
    deadline = time.monotonic() + timeout
    while not re.fullmatch(pattern, shown_text(data), re.DOTALL):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return shown_text(data), False
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            return shown_text(data), False
        data += chunk
    return shown_text(data), True


def drain(fd):
    """What the terminal shows until its last program has closed it."""
    data = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # EIO once no process has the terminal open
            break
        if not chunk:
            break
        data += chunk
    return shown_text(data)


def wait_for(condition, timeout=DEADLINE):
    """Whether `condition()` came true before the deadline, checked often."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.005)
    return True


def editor_reads(fd):
    """Whether the line editor has the terminal: libedit writes its prompt
    and only then turns off the terminal's own line editing, so a key typed
    right after the prompt could still meet the terminal's. Waits for it."""
    return wait_for(lambda: not termios.tcgetattr(fd)[3] & termios.ICANON)


# Keys as a terminal sends them.
LEFT, UP, HOME = "\x1b[D", "\x1b[A", "\x1b[H"
CTRL_LEFT, CTRL_RIGHT, ALT_LEFT, ALT_RIGHT = "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;3D", "\x1b[1;3C"
PAGE_UP, PAGE_DOWN, INSERT, CTRL_DELETE, F1, F5 = (
    "\x1b[5~", "\x1b[6~", "\x1b[2~", "\x1b[3;5~", "\x1bOP", "\x1b[15~")
CTRL_A, CTRL_D, CTRL_E, CTRL_K, CTRL_U, CTRL_W = "\x01", "\x04", "\x05", "\x0b", "\x15", "\x17"
BACKSPACE, ENTER, TAB = "\x7f", "\r", "\t"

# What is typed, with editing keys, and what the line then prints.
EDITS = [
    ("print 12;" + LEFT * 3 + "9" + ENTER, "912\n"),
    (UP + ENTER, "912\n"),
    ("print 1 + 1;" + HOME + CTRL_K + "print 7;" + ENTER, "7\n"),
    ('print "a\u00e9";' + LEFT * 2 + BACKSPACE + ENTER, "a\n"),  # one character, two bytes
    ("junk" + CTRL_U + "print 5;" + ENTER, "5\n"),
    ("print 6; junk" + CTRL_W + ENTER, "6\n"),
    ("rint 8" + CTRL_A + "p" + CTRL_E + ";" + ENTER, "8\n"),
    ("print 4;" + CTRL_LEFT + "1" + ENTER, "14\n"),  # to the start of the word 4
    ("print 5 + 2;" + HOME + CTRL_RIGHT + " 3 +" + ENTER, "10\n"),
    ("print 9;" + ALT_LEFT + "1" + ENTER, "19\n"),
    ("print 3 + 2;" + HOME + ALT_RIGHT + " 4 +" + ENTER, "9\n"),
    ("print 7;" + PAGE_UP + PAGE_DOWN + INSERT + CTRL_DELETE + F1 + F5 + ENTER, "7\n"),
    ("print 12;" + LEFT * 3 + CTRL_D + ENTER, "2\n"),  # Ctrl-D deletes in a line
]

# The keys that node's readline edits with as libedit does: not Alt with
# Left and Right (it moves by word with Alt-B and Alt-F instead), nor Ctrl
# with Left after punctuation (which is a word of its own to it).
NODE_EDITS = [edit for edit in EDITS
              if not any(key in edit[0] for key in (ALT_LEFT, ALT_RIGHT, CTRL_LEFT))]

# The terminal a user has: its type known, text in UTF-8.
ENV = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")


def pattern_of(expected):
    return STAMP.join(re.escape(part) for part in expected.split("{now}"))


def start(command, stdout=None, env=ENV, nonblocking=False, typed_first=b""):
    """`command` (vesk's, or a shell's) with standard input and error on a
    new terminal, and standard output there too or where given; the
    terminal in non-blocking mode if asked; `typed_first` typed before the
    command starts."""
    master, slave = pty.openpty()
    os.write(master, typed_first)

    def prepare():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if nonblocking:
            os.set_blocking(0, False)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # SIGQUIT leaves no core

    # The terminal becomes the controlling terminal, so that Ctrl-C reaches
    # the program as it does in a shell.
    proc = subprocess.Popen(command, stdin=slave, stdout=stdout or slave, stderr=slave,
                            close_fds=True, start_new_session=True, env=env,
                            preexec_fn=prepare)
    os.close(slave)
    return master, proc


def wait(proc):
    try:
        return proc.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        proc.kill()
        return "still running"


def editing(vesk, edits=EDITS):
    """Keys that move, delete and recall change what runs; Ctrl-D ends on a
    fresh line."""
    master, proc = start(vesk, subprocess.PIPE)
    problems = []
    expected_output = ""
    shown, ok = read_until(master, re.escape("> "))
    for typed, printed in edits:
        if not ok or not editor_reads(master):
            problems.append(f"no prompt before {typed!r}: {shown!r}")
            break
        os.write(master, typed.encode())
        expected_output += printed
        shown, ok = read_until(master, r".*\r\n> ")
    editor_reads(master)
    os.write(master, CTRL_D.encode())
    output = proc.stdout.read().decode(errors="replace")
    status = wait(proc)
    shown = drain(master)
    if shown != "\r\n":
        problems.append(f"Ctrl-D: not a plain newline: {shown!r}")
    if output != expected_output:
        problems.append(f"printed\n  expected: {expected_output!r}\n  actual:   {output!r}")
    if status != 0:
        problems.append(f"Ctrl-D: exit status {status}, expected 0")
    os.close(master)
    return problems


PROMPT_AGAIN = r".*\r?\n> "


def typed_session(vesk, steps, env=ENV, nonblocking=False, editor=True):
    """Types each step's keys once the prompt reads them (the line editor's,
    unless not `editor`) and waits until the terminal shows what its pattern
    matches (the next prompt by default); then Ctrl-D. Returns what was
    printed, what the terminal showed and the problems met."""
    master, proc = start(vesk, subprocess.PIPE, env, nonblocking)
    problems = []
    shown, ok = read_until(master, re.escape("> "))
    reads = (lambda: editor_reads(master)) if editor else (lambda: True)
    for step in steps:
        typed, pattern = step if isinstance(step, tuple) else (step, PROMPT_AGAIN)
        if not ok or not reads():
            problems.append(f"no prompt read {typed!r}: shown {shown!r}")
            break
        os.write(master, typed.encode())
        more, ok = read_until(master, pattern)
        shown += more
        if not ok:
            problems.append(f"after {typed!r}: shown {more!r}")
            os.write(master, b"\x03")  # so that Ctrl-D meets an empty line
            break
    reads()
    os.write(master, CTRL_D.encode())
    output = proc.stdout.read().decode(errors="replace")
    status = wait(proc)
    shown += drain(master)
    if status != 0:
        problems.append(f"exit status {status}, expected 0")
    problems += terminal_put_back(master)
    os.close(master)
    return output, shown, problems


def terminal_put_back(fd):
    lflag = termios.tcgetattr(fd)[3]
    if not (lflag & termios.ICANON and lflag & termios.ECHO and lflag & termios.ISIG):
        return ["the terminal was left without line mode, echo or signals"]
    return []


def characters_in_the_c_locale(vesk):
    """Under LC_ALL=C with LANG unset, as a fresh login or a container has
    it, characters beyond ASCII typed or pasted reach the run intact."""
    env = {k: v for k, v in ENV.items() if not k.startswith("LC_") and k != "LANG"}
    env["LC_ALL"] = "C"
    text = "na\u00efve \u00e9 \u2603 \U0001f600"
    # Typed a key at a time, each once the one before it is shown, then
    # pasted in one write.
    typed = [(key, ".*" + re.escape(key)) for key in f'print "{text}";']
    typed += [ENTER, f'print "{text}!";{ENTER}']
    output, _, problems = typed_session(vesk, typed, env)
    if output != f"{text}\n{text}!\n":
        problems.append(f"printed {output!r}")
    return problems


def nonblocking_terminal(vesk):
    """A terminal left in non-blocking mode by the program before is waited
    for: the line typed later runs."""
    output, shown, problems = typed_session(vesk, [f"print 42;{ENTER}"], nonblocking=True)
    if output != "42\n":
        problems.append(f"printed {output!r}, shown {shown!r}")
    return problems


def completion(vesk):
    """Tab completes a reserved word and a global defined in the session; a
    second Tab lists the candidates, also right after a Tab that completed
    as far as they agree; inside a string it is a tab."""
    output, _, problems = typed_session(vesk, [
        f"var alpha = 1;{ENTER}",
        f"var alps = 2;{ENTER}",
        f"pri{TAB}alph{TAB};{ENTER}",  # print alpha ;
        (f"print al{TAB}", r".*p"),  # only the added letter is drawn
        (TAB, r".*alpha  alps\r\n.*"),  # the next Tab lists what is left
        f"s;{ENTER}",  # print alps;
        f'print "a{TAB}b";{ENTER}',
    ])
    if output != "1\n2\na\tb\n":
        problems.append(f"printed {output!r}")
    return problems


def terminals_without_cursor_motion(vesk):
    """TERM=dumb, unknown or unset: no warning, and a line longer than the
    terminal is wide runs intact."""
    problems = []
    text = "".join(chr(ord("a") + i % 26) for i in range(300))
    for term in ("dumb", "no-such-terminal", None):
        env = {k: v for k, v in ENV.items() if k != "TERM"}
        if term is not None:
            env["TERM"] = term
        output, shown, met = typed_session(vesk, [f'print "{text}";{ENTER}'], env, editor=False)
        problems += [f"TERM={term}: {problem}" for problem in met]
        if output != text + "\n":
            problems.append(f"TERM={term}: printed {output!r}")
        if "entry" in shown or "terminal" in shown:
            problems.append(f"TERM={term}: a warning was shown: {shown[:200]!r}")
        if not shown.endswith("> \r\n"):
            problems.append(f"TERM={term}: Ctrl-D did not end on a fresh line: {shown[-20:]!r}")
    return problems


def long_lines_without_the_editor(vesk):
    """Where the terminal edits lines itself (TERM=dumb), it holds 4,095
    bytes of one and drops what is typed beyond them: a line of 4,094 bytes
    runs whole, and one that fills the terminal's hold is too long, logged
    and never run cut."""
    env = dict(ENV, TERM="dumb")
    whole = "print 1;" * 511 + " " * 6
    output, _, problems = typed_session(vesk, [whole + ENTER], env, editor=False)
    if output != "1\n" * 511:
        problems.append(f"a line of {len(whole)} bytes printed {len(output) // 2} lines")
    master, proc = start(vesk, subprocess.PIPE, env)
    read_until(master, re.escape("> "))
    os.write(master, ("print 1;" * 600 + ENTER).encode())
    shown, ok = read_until(master, rf".*\r\n{STAMP} read standard input: line too long\r\n")
    if not ok:
        proc.kill()
    output = proc.stdout.read().decode(errors="replace")
    status = wait(proc)
    if not ok:
        problems.append(f"a line of 4,800 bytes showed {shown[-200:]!r}")
    if output or status != 1:
        problems.append(f"a line of 4,800 bytes printed {len(output) // 2} lines, status {status}")
    os.close(master)
    return problems


def interrupt(vesk, term, nonblocking=False):
    """Ctrl-C while a line is being typed discards it and shows a fresh
    prompt on a new line; the session and its globals go on. With the
    editor, and where the terminal's own line editing serves (which shows
    the key as ^C); on a terminal in non-blocking mode too."""
    env = dict(ENV, TERM=term)
    output, shown, problems = typed_session(vesk, [
        f"var a = 5;{ENTER}",
        ("print 1", r".*print 1"),
        ("\x03", r"(\^C)?\r\n> "),
        f"print a;{ENTER}",
    ], env, nonblocking, editor=term == "xterm")
    if output != "5\n":
        problems.append(f"printed {output!r}, expected only the line after Ctrl-C; shown {shown!r}")
    return problems


# The system calls that write, by machine: write, writev, pwrite64, pwritev.
WRITES = {"x86_64": {1, 20, 18, 296}, "aarch64": {64, 66, 68, 70}}


def writing_to_stderr(pid):
    """Whether a thread of process `pid` is in a call that writes to its
    standard error, as one waits there while the terminal's output is
    stopped."""
    writes = WRITES.get(os.uname().machine, set())
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return False
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                fields = f.read().split()
        except OSError:
            continue
        if len(fields) > 1 and fields[0].isdigit() and int(fields[0]) in writes and \
                int(fields[1], 16) == 2:
            return True
    return False


def interrupt_race(vesk, rounds):
    """A Ctrl-C at any moment of the prompt's life, at a terminal without
    the editor, discards the line and shows a fresh prompt; none is lost.
    Each round starts vesk with the terminal's output stopped (Ctrl-S), so
    that it waits in the write of its first prompt, after the prompt's
    reads have become interruptible and before its read: the Ctrl-C typed
    then lets the output go on and must be answered by a fresh prompt. Then,
    in one session, a Ctrl-C as soon as each prompt shows."""
    problems = []
    env = dict(ENV, TERM="dumb")
    if not WRITES.get(os.uname().machine):
        return [f"no table of the calls that write on {os.uname().machine}"]
    for round in range(rounds):
        master, proc = start(vesk, subprocess.PIPE, env, typed_first=b"\x13")
        if not wait_for(lambda: writing_to_stderr(proc.pid) or proc.poll() is not None):
            problems.append(f"round {round}: the first prompt was never written")
        os.write(master, b"\x03")
        shown, ok = read_until(master, r".*\r\n> ")
        if not ok:
            problems.append(f"round {round}: no fresh prompt after Ctrl-C: {shown!r}")
        os.write(master, CTRL_D.encode())
        proc.stdout.read()
        if wait(proc) != 0:
            problems.append(f"round {round}: exit status {proc.returncode}, expected 0")
        os.close(master)
        if problems:
            return problems
    steps = [("\x03", r"(\^C)?\r\n> ")] * rounds + [f"print 1;{ENTER}"]
    output, shown, met = typed_session(vesk, steps, env, editor=False)
    problems += met
    if output != "1\n":
        problems.append(f"printed {output!r}; shown {shown[-200:]!r}")
    return problems


def session(vesk):
    """What the terminal shows for plain lines: echo, rendering, values and
    log entries, in order."""
    master, proc = start(vesk)
    problems = []
    shown, ok = read_until(master, re.escape("> "))
    if not ok:
        problems.append(f"no first prompt: {shown!r}")
    for typed, expected in SESSION:
        if problems:
            break
        if not editor_reads(master):
            problems.append(f"the editor never read {typed!r}")
            break
        os.write(master, typed.encode() + b"\n")
        shown, ok = read_until(master, pattern_of(expected))
        if not ok:
            problems.append(f"after typing {typed!r}\n  expected: {expected!r}\n  shown:    {shown!r}")
    editor_reads(master)
    os.write(master, CTRL_D.encode())
    status = wait(proc)
    if status != 0:
        problems.append(f"Ctrl-D: exit status {status}, expected 0")
    os.close(master)
    return problems


def child_of(pid):
    """The process that `pid` started, once it has."""
    children = []
    def found():
        nonlocal children
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
        return bool(children)
    return int(children[0]) if wait_for(found) else None


def signals_from_outside(vesk, term):
    """A signal sent to vesk while a line is typed ends vesk alone, with the
    terminal put back: the shell that started it, whose process group vesk
    shares, goes on and sees the signal in vesk's status. At the editor, and
    where the terminal's own line editing serves, SIGINT included: only the
    terminal's own, Ctrl-C, discards the line."""
    problems = []
    reads = editor_reads if term == "xterm" else (lambda fd: True)
    for signo in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        script = " ".join(map(shlex.quote, vesk)) + '; echo "[ended $?]"'
        master, shell = start(["sh", "-c", script], env=dict(ENV, TERM=term))
        _, ok = read_until(master, re.escape("> "))
        if ok and reads(master):
            os.write(master, b"print 1")
            _, ok = read_until(master, r".*print 1")
        vesk_pid = child_of(shell.pid)
        if not ok or vesk_pid is None:
            problems.append(f"{signo.name}: no editor to signal")
            shell.kill()
            wait(shell)
            os.close(master)
            continue
        os.kill(vesk_pid, signo)
        shown, ok = read_until(master, rf".*\[ended {128 + signo}\]\r\n")
        if not ok:
            problems.append(f"{signo.name}: the shell did not go on with status {128 + signo}: "
                            f"{shown!r}")
        if wait(shell) != 0:
            problems.append(f"{signo.name}: the shell ended with status {shell.returncode}")
        problems += [f"{signo.name}: {p}" for p in terminal_put_back(master)]
        os.close(master)
    return problems


def suspend_and_resume(vesk):
    """Ctrl-Z, and SIGTSTP sent from outside, suspend vesk at the editor;
    the shell's fg resumes it with the line being typed intact and drawn
    again."""
    env = dict(ENV, PS1="$ ")
    master, shell = start(["bash", "--norc", "--noprofile", "-i"], env=env)
    problems = []

    def expect(typed, pattern, what):
        os.write(master, typed.encode())
        shown, ok = read_until(master, pattern)
        if not ok:
            problems.append(f"{what}: shown {shown!r}")
        return ok

    read_until(master, r".*\$ ")
    command = " ".join(map(shlex.quote, vesk)) + '; echo "[ended $?]"'
    steps = [
        lambda: expect(command + "\r", r".*> ", "no prompt"),
        lambda: editor_reads(master) and expect("print 1", r".*print 1", "no echo"),
        lambda: expect("\x1a", r".*Stopped.*\[ended 148\].*\$ ", "Ctrl-Z did not suspend"),
        lambda: expect("fg\r", r".*> print 1", "fg did not draw the line again"),
        lambda: editor_reads(master) and expect(" + 1;\r", r".*\r\n2\r\n> ",
                                                "the line did not run intact"),
        lambda: editor_reads(master) and expect("print 3", r".*print 3", "no echo"),
        lambda: os.kill(child_of(shell.pid), signal.SIGTSTP) or True,
        lambda: expect("", r".*Stopped.*\$ ", "SIGTSTP did not suspend"),
        lambda: expect("fg\r", r".*> print 3", "fg did not draw the line again"),
        lambda: editor_reads(master) and expect(";\r", r".*\r\n3\r\n> ",
                                                "the line did not run intact"),
        lambda: editor_reads(master) and expect(CTRL_D, r".*\$ ", "Ctrl-D did not end vesk"),
    ]
    for step in steps:
        if not step():
            break
    os.write(master, b"exit\r")
    if wait(shell) == "still running":
        problems.append("the shell did not end")
    os.close(master)
    return problems


def resize(vesk):
    """A line that wraps, edited while the window narrows and widens, is
    drawn again at each width, once, with nothing left of the old drawing:
    the screen, earlier rows included, is read back from tmux. Some widths
    follow each other with no key between, in one command of tmux, as a
    window's edge dragged gives them; at 70 columns the line with its
    prompt fills the row exactly, and the cursor after it is at the end of
    that row or at the start of the next, as the terminal has it."""
    if shutil.which("tmux") is None:
        return ["tmux is missing (Debian's tmux package)"]
    server = ["tmux", "-f", "/dev/null", "-L", f"vesk-test-{os.getpid()}"]
    line = 'print "' + "".join(c * 10 for c in "abcdef") + '"'
    def tmux(*args):
        return subprocess.run(server + list(args), capture_output=True, text=True, check=True).stdout
    def type_in(keys):
        # As bytes, which tmux takes as they are: ";" is a separator of its
        # commands otherwise.
        tmux("send-keys", "-t", "vesk", "-H", *(f"{b:02x}" for b in keys.encode()))
    def terminal_width():
        # The width that the program's terminal has: tmux rewraps its own
        # screen at once, and tells the terminal a moment later.
        path = tmux("display-message", "-p", "-t", "vesk", "#{pane_tty}").strip()
        fd = os.open(path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, bytes(8)))[1]
        finally:
            os.close(fd)
    def resize_to(widths):
        command = []
        for width in widths:
            command += [";"] if command else []
            command += ["resize-window", "-t", "vesk", "-x", str(width), "-y", "20"]
        tmux(*command)
        wait_for(lambda: terminal_width() == widths[-1])
    def screen():
        rows = tmux("capture-pane", "-p", "-J", "-S", "-100", "-t", "vesk").rstrip("\n").split("\n")
        return [row.rstrip() for row in rows]
    def shown(expected):
        wait_for(lambda: screen() == expected)
        return screen()
    problems = []
    earlier = ["> print 1;", "(print 1)", "1", "> print 2;", "(print 2)", "2"]
    try:
        tmux("new-session", "-d", "-s", "vesk", "-x", "40", "-y", "20",
             f"env TERM=xterm-256color {' '.join(map(shlex.quote, vesk))}; echo status $?; "
             "sleep 600")
        if shown([">"]) != [">"]:
            return [f"no prompt: {screen()!r}"]
        type_in("print 1;\rprint 2;\r" + line)
        # The widths, each run of them without a key between, and what is
        # then typed: the line is redrawn before a key is pressed, and again
        # as the cursor moves across its rows (Ctrl-A, Ctrl-E) and it is
        # edited. Each run of widths comes once what was typed before is
        # shown: a terminal rewraps what it has been sent at the width it
        # then has, and a drawing on its way would be wrapped wrongly. The
        # line with its prompt fills its rows exactly at 70, 83 and 46.
        steps = [((), ""), ((25, 70), ""), ((), ' + "x"'), ((25,), ""), ((), ' + "y"'),
                 ((100, 130, 60, 130), ""), ((), ";"), ((33, 71, 20, 83), ""), ((), " print 3;"),
                 ((33, 46), "")]
        edited = line
        width = 40
        for widths, typed in steps:
            if widths:
                resize_to(widths)
                width = widths[-1]
            if typed:
                type_in(CTRL_A + CTRL_E + typed)
                edited += typed
            expected = earlier + ["> " + edited]
            now = shown(expected)
            if now != expected:
                problems.append(f"at width {width}, after widths {widths} and typing {typed!r}, "
                                f"the screen shows {now!r}")
                return problems
        type_in("\r")
        value = line[len('print "'):-1]
        expected = earlier + ["> " + edited, f"(print (+ (+ {value} x) y))(print 3)", value + "xy",
                              "3", ">"]
        now = shown(expected)
        if now != expected:
            problems.append(f"the edited line did not run as shown: {now!r}")
            return problems
        type_in(CTRL_D)
        expected = expected[:-1] + [">", "status 0"]
        now = shown(expected)
        if now != expected:
            problems.append(f"Ctrl-D did not end the session: {now!r}")
    finally:
        subprocess.run(server + ["kill-server"], capture_output=True)
    return problems


def own_folder():
    """A folder of the test's own for what its shells and tmux keep: their
    home, the shell's history and tmux's socket go there, never into the
    user's."""
    folder = tempfile.mkdtemp(prefix="vesk-pty-test-")
    settings = {"HOME": folder, "HISTFILE": os.path.join(folder, "history"),
                "TMUX_TMPDIR": folder}
    os.environ.update(settings)
    ENV.update(settings)
    return folder


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--vesk", required=True, type=shlex.split)
    p.add_argument("--editor", choices=["libedit", "node"], default="libedit",
                   help="whose line editor serves at a terminal that can redraw a line: "
                        "libedit's (natively) or node's readline (node's launcher)")
    p.add_argument("--rounds", type=int, default=20,
                   help="rounds of the Ctrl-C race at a prompt without the editor")
    o = p.parse_args()
    folder = own_folder()
    try:
        return run_all(o)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_all(o):
    tally = Tally()
    tally.record("Ctrl-C at a prompt without the editor", interrupt(o.vesk, "dumb"))
    tally.record(f"Ctrl-C at any moment of a prompt without the editor ({o.rounds} rounds)",
                 interrupt_race(o.vesk, o.rounds))
    tally.record("Ctrl-C at a prompt without the editor, the terminal non-blocking",
                 interrupt(o.vesk, "dumb", nonblocking=True))
    tally.record("terminals that cannot move the cursor", terminals_without_cursor_motion(o.vesk))
    tally.record("long lines without the editor", long_lines_without_the_editor(o.vesk))
    tally.record("a session at the prompt in a terminal", session(o.vesk))
    tally.record("editing keys and history at the prompt",
                 editing(o.vesk, EDITS if o.editor == "libedit" else NODE_EDITS))
    tally.record("characters beyond ASCII in the C locale", characters_in_the_c_locale(o.vesk))
    tally.record("a terminal in non-blocking mode", nonblocking_terminal(o.vesk))
    tally.record("Ctrl-C at the prompt", interrupt(o.vesk, "xterm"))
    tally.record("signals sent from outside", signals_from_outside(o.vesk, "xterm"))
    tally.record("suspending and resuming", suspend_and_resume(o.vesk))
    if o.editor == "node":
        tally.skip("signals sent from outside, without the editor",
                   "node does not say where a SIGINT came from, and takes it for Ctrl-C")
    else:
        tally.record("signals sent from outside, without the editor",
                     signals_from_outside(o.vesk, "dumb"))
    tally.record("completion of names", completion(o.vesk))
    tally.record("a wrapped line when the window is resized", resize(o.vesk))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
