#!/usr/bin/env python3
"""Faults that a case file cannot set up: standard streams that are
non-blocking pipes, read or drained slowly by the test; and memory limits
around large inputs (skipped under --no-memory-limits, as the sanitizers need
far more address space).

Usage: faults.py --vesk COMMAND [--no-memory-limits]
"""
import argparse
import fcntl
import os
import re
import resource
import shlex
import subprocess
import sys
import select
import signal
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402

LOG = rb"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "

def nonblocking_pipe(end):
    """A pipe whose `end` ("read" or "write") is non-blocking, as a parent
    may hand it down."""
    r, w = os.pipe()
    fd = r if end == "read" else w
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
    return r, w


def read_all(fd, write_end, proc):
    """Waits until the pipe is full, so that its writer finds it so, or
    `proc` has ended; then closes this process's `write_end` and reads to
    the end."""
    while proc.poll() is None and select.select([], [write_end], [], 0)[1]:
        time.sleep(0.005)
    os.close(write_end)
    chunks = []
    while chunk := os.read(fd, 1 << 16):
        chunks.append(chunk)
    os.close(fd)
    return b"".join(chunks)


def check(problems, name, actual, expected):
    if actual != expected:
        problems.append(f"{name} differs\n{run.describe(expected, actual)}")


def slow_standard_input(vesk):
    """Lines that arrive one at a time on a non-blocking pipe, each once
    the one before has run, all run."""
    r, w = nonblocking_pipe("read")
    proc = subprocess.Popen([*vesk], stdin=r, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.close(r)
    out = b""
    try:
        for i in range(3):
            os.write(w, b"print %d;\n" % i)
            out += proc.stdout.readline()
    except BrokenPipeError:
        pass  # vesk stopped reading; what it printed tells
    os.close(w)
    rest, _ = proc.communicate(timeout=60)
    out += rest
    problems = []
    check(problems, "stdout", out, b"0\n1\n2\n")
    if proc.returncode != 0:
        problems.append(f"exit status {proc.returncode}, expected 0")
    return problems


def slow_output(vesk, stream):
    """Output larger than a pipe holds, to a non-blocking pipe that is read
    late, arrives whole: printed lines on standard output, the rendering on
    standard error."""
    line = "x" * 1000
    script = f'print "{line}";\n' * 300
    with tempfile.NamedTemporaryFile("w", suffix=".vsk") as f:
        f.write(script)
        f.flush()
        r, w = nonblocking_pipe("write")
        target = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, stream: w}
        proc = subprocess.Popen([*vesk, f.name], stdout=target["stdout"], stderr=target["stderr"])
        got = read_all(r, w, proc)
        proc.wait(timeout=60)
    expected = {
        "stdout": (line + "\n").encode() * 300,
        "stderr": f"(print {line})".encode() * 300 + b"\n",
    }[stream]
    problems = []
    check(problems, stream, got, expected)
    if proc.returncode != 0:
        problems.append(f"exit status {proc.returncode}, expected 0")
    return problems


def memory_cases():
    # A 4 MiB string, copied once and dropped so that the script needs room
    # for two; then an operator fails on it. The error's message holds the
    # operand once, and fits in the room the script already needed.
    build = 'var s = "xxxxxxxx";\n' + "s = s + s;\n" * 19 + 'var t = s + "x";\nt = nil;\n'
    big = b"x" * (8 << 19)
    rendering = b"(var s xxxxxxxx)" + b"(= s (+ s s))" * 19 + b"(var t (+ s x))(= t <nil>)"
    entry = b"{now} RuntimeError [23][MINUS] Error: Operands must be numbers: " + big + b" - 1\n"
    yield "an operand of 4 MiB in a runtime error needs no more memory than the script", {
        "memory": b"24",
        "script": build.encode() + b"print s - 1;\n",
        "stderr": rendering + b"(print (- s 1))\n" + entry * 2,
        "status": b"1",
    }
    yield "the same script without the error, under the same limit", {
        "memory": b"24",
        "script": build.encode() + b"print s == 1;\n",
        "stdout": b"false\n",
        "stderr": rendering + b"(print (== s 1))\n",
    }
    # A string of 16 MiB across lines, which the window that holds it whole
    # has no room for: the read fails inside the string, which is closed in
    # the file and so no unterminated one.
    yield "a string too long for memory is a failed read, and no scan error", {
        "memory": b"16",
        "script": b'print "' + (b"x" * 1023 + b"\n") * 16384 + b'";\n',
        "stderr": b"{now} read {tmp}/script.vsk: cannot allocate memory\n",
        "status": b"1",
    }
    # Once a scan error is found, the parse errors after it will never be
    # logged, and are not kept: two million of them would not fit.
    yield "parse errors after a scan error take no memory", {
        "memory": b"16",
        "script": b"@\n" + b");\n" * 2_000_000,
        "stderr": b"{now} ScanError [1] Error: Unexpected character @\n" * 2,
        "status": b"1",
    }


def nesting_cases():
    # The parser, the printer and the interpreter keep their nesting in
    # memory of their own, a few words a level: 10,000 levels run beside the
    # program in 12 MiB of address space.
    deep = b"print " + b"(" * 10000 + b"1" + b")" * 10000 + b";\n"
    rendering = b"(print " + b"(group " * 10000 + b"1" + b")" * 10000 + b")\n"
    yield "the deepest nesting runs in little memory", {
        "memory": b"12",
        "script": deep,
        "stdout": b"1\n",
        "stderr": rendering,
    }
    yield "at the prompt too", {
        "memory": b"12",
        "stdin": b"var a = 1;\n" + deep + b"print a;\n",
        "stdout": b"1\n1\n",
        "stderr": b"> (var a 1)\n> " + rendering + b"> (print a)\n> ",
    }


def blank_script(vesk):
    """256 MiB of blanks run within 1.2 times their size of address space:
    what the program holds beside the source is sized by what it holds."""
    size = 256 << 20
    with tempfile.TemporaryDirectory(prefix="vesk-faults-") as tmp:
        path = os.path.join(tmp, "blanks.vsk")
        with open(path, "wb") as f:
            chunk = b" " * (1 << 20)
            for _ in range(size >> 20):
                f.write(chunk)
        proc = subprocess.run([*vesk, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=run.limit_memory(size * 12 // 10 >> 20), timeout=60)
    problems = []
    if proc.stderr != b"\n" or proc.stdout != b"" or proc.returncode != 0:
        problems.append(f"status {proc.returncode}, stderr {proc.stderr[:200]!r}")
    return problems


def script_larger_than_memory(vesk):
    """A script is read a window at a time: 256 MiB of statements, comments
    and a string across lines run within 48 MiB of address space."""
    size = 256 << 20
    with tempfile.TemporaryDirectory(prefix="vesk-faults-") as tmp:
        path = os.path.join(tmp, "large.vsk")
        with open(path, "wb") as f:
            chunk = b"// a comment line of the script\nvar n = 1;\n" * 20000
            for _ in range(size // len(chunk)):
                f.write(chunk)
            f.write(b'var s = "two\nlines";\nprint s;\nprint n;\n')
        proc = subprocess.run([*vesk, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=run.limit_memory(48), timeout=120)
    problems = []
    if proc.stdout != b"two\nlines\n1\n" or proc.returncode != 0:
        problems.append(f"status {proc.returncode}, stdout {proc.stdout[:200]!r}, "
                        f"stderr {proc.stderr[:200]!r}")
    elif not proc.stderr.endswith(b"(var s two\nlines)(print s)(print n)\n"):
        problems.append(f"rendering ends {proc.stderr[-200:]!r}")
    return problems


def parse_errors_until_memory_runs_out(vesk):
    """Parse errors wait for the end of the scan; when memory runs out first,
    those found until then are logged before "out of memory"."""
    with tempfile.TemporaryDirectory(prefix="vesk-faults-") as tmp:
        path = os.path.join(tmp, "semicolons.vsk")
        with open(path, "wb") as f:
            f.write(b";" * 2_000_000)
        proc = subprocess.run([*vesk, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=run.limit_memory(24), timeout=60)
    entries = proc.stderr.split(b"\n")
    problems = []
    expected = re.compile(LOG + rb"ParseError \[1\]\[SEMICOLON\]: Expect expression")
    found = 0
    while found < len(entries) and expected.fullmatch(entries[found]):
        found += 1
    if found == 0 or found >= 2_000_000:
        problems.append(f"{found} parse errors logged")
    if entries[found:] != [] and not re.fullmatch(LOG + rb"out of memory", entries[found]):
        problems.append(f"after the parse errors: {entries[found][:200]!r}")
    if entries[found + 1:] != [b""]:
        problems.append(f"more after out of memory: {b''.join(entries[found + 1:])[:200]!r}")
    if proc.returncode != 1:
        problems.append(f"exit status {proc.returncode}, expected 1")
    return problems


def rendering_cut_short(vesk):
    """Memory that runs out while a long statement is rendered cuts the
    rendering short; the entry that says so starts a line of its own. Below
    the smallest limit in MiB at which the script runs, limits 128 KiB apart
    are tried, and some must fall within the rendering."""
    with tempfile.TemporaryDirectory(prefix="vesk-faults-") as tmp:
        path = os.path.join(tmp, "rights.vsk")
        with open(path, "wb") as f:
            # Each "+ -1" leaves an operation pending in the rendering.
            f.write(b"print 1" + b" + -1 - -1" * 800_000 + b";\n")

        def attempt(kib):
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (kib << 10, kib << 10))
            return subprocess.run([*vesk, path], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, preexec_fn=limit, timeout=60)

        enough = next((mib for mib in range(8, 512) if attempt(mib << 10).returncode == 0), None)
        if enough is None:
            return ["the script did not run under 512 MiB"]
        problems = []
        cut = 0
        for kib in range((enough - 4) << 10, enough << 10, 128):
            proc = attempt(kib)
            found = re.search(LOG + rb"out of memory\n\Z", proc.stderr)
            if found is None:
                continue
            before = proc.stderr[:found.start()]
            cut += before.startswith(b"(print ")
            if before and not before.endswith(b"\n"):
                problems.append(f"at {kib} KiB the entry follows {before[-40:]!r}")
        if cut == 0:
            problems.append("no limit ran out of memory within the rendering")
    return problems


def read_position(pid, path):
    """Where process `pid` has read the file at `path` to, or None while it
    has not opened it."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                    return int(info.readline().split()[1])
    except OSError:
        pass
    return None


def script_cut_short_while_read(vesk):
    """A script cut short while vesk reads it is a failed read, and nothing
    of it runs: vesk is stopped once it has read part of it, the file is cut
    where vesk stands, and vesk goes on. Should vesk have read it all before
    it was stopped, it is tried again."""
    problems = []
    with tempfile.TemporaryDirectory(prefix="vesk-faults-") as tmp:
        path = os.path.join(tmp, "cut.vsk")
        line = b"print 1;\n"
        size = len(line) * (4 << 20)
        with open(path, "wb") as f:
            f.write(line * (size // len(line)))
        for _ in range(20):
            # Its output goes to files, which never make it wait.
            with tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
                proc = subprocess.Popen([*vesk, path], stdout=stdout, stderr=stderr)
                while proc.poll() is None and not read_position(proc.pid, path):
                    pass
                proc.send_signal(signal.SIGSTOP)
                position = read_position(proc.pid, path)
                if position is not None and position < size:
                    os.truncate(path, position)
                proc.send_signal(signal.SIGCONT)
                proc.wait(timeout=120)
                stdout.seek(0)
                stderr.seek(0)
                out, err = stdout.read(), stderr.read()
            if position is None or position >= size:
                continue
            expected = f"{{now}} read {path}: the file shrank while it was read\n".encode()
            if run.match_expected(expected, err, tmp) is None:
                problems.append(f"stderr differs\n{run.describe(expected, err)}")
            if out or proc.returncode != 1:
                problems.append(f"exit status {proc.returncode} (expected 1), "
                                f"stdout {out[:100]!r}")
            return problems
    return ["vesk had read the whole script each time before it could be stopped"]


def sparse_script(vesk):
    """A 3 GB script (sparse: it takes no room on disk) under a 1 GiB limit."""
    with tempfile.TemporaryDirectory(prefix="vesk-faults-") as tmp:
        path = os.path.join(tmp, "huge.vsk")
        with open(path, "wb") as f:
            f.truncate(3 << 30)
        proc = subprocess.run([*vesk, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=run.limit_memory(1024), timeout=60)
    problems = []
    expected = f"{{now}} read {path}: cannot allocate memory\n".encode()
    if run.match_expected(expected, proc.stderr, tmp) is None:
        problems.append(f"stderr differs\n{run.describe(expected, proc.stderr)}")
    if proc.returncode != 1:
        problems.append(f"exit status {proc.returncode}, expected 1")
    return problems


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--vesk", required=True, type=shlex.split,
                   help="the command that runs vesk, such as a path or \"node vesk.js\"")
    p.add_argument("--no-memory-limits", action="store_true")
    p.add_argument("--skip", action="append", default=[], metavar="REGEX=WHY",
                   help="skip the tests whose name matches REGEX, saying WHY")
    o = p.parse_args()
    tally = run.Tally()
    tally.record("standard input a non-blocking pipe, written slowly", slow_standard_input(o.vesk))
    name = "a script cut short while it is read is a failed read"
    if reason := run.skip_reason(o.skip, name):
        tally.skip(name, reason)
    else:
        tally.record(name, script_cut_short_while_read(o.vesk))
    for stream in ("stdout", "stderr"):
        tally.record(f"{stream} a non-blocking pipe, read late", slow_output(o.vesk, stream))
    limited = [(name, lambda s=sections: run.run_sections(o.vesk, s))
               for name, sections in [*memory_cases(), *nesting_cases()]]
    limited.append(("256 MiB of blanks run in 1.2 times their size",
                    lambda: blank_script(o.vesk)))
    limited.append(("a script larger than memory runs", lambda: script_larger_than_memory(o.vesk)))
    limited.append(("parse errors found before memory runs out are logged",
                    lambda: parse_errors_until_memory_runs_out(o.vesk)))
    limited.append(("a 3 GB script under a 1 GiB limit is a failed read",
                    lambda: sparse_script(o.vesk)))
    limited.append(("memory running out within a rendering ends its line first",
                    lambda: rendering_cut_short(o.vesk)))
    for name, test in limited:
        if o.no_memory_limits:
            tally.skip(name, "memory limits are off")
        else:
            tally.record(name, test())
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
