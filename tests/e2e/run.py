#!/usr/bin/env python3
"""Runs vesk on end-to-end cases and compares every byte.

A case file holds cases, each introduced by a line "=== NAME" and made of
sections, each introduced by a line "--- KEY [FLAG ...]":

  args     one argument a line; "{script}" stands for the script's path,
           "{tmp}" for the case's own temporary folder and "{root}" for the
           top of the source tree. Without this section
           a case with a script runs "vesk {script}", one without runs "vesk".
  script   the script file's bytes
  stdin    standard input (absent: empty)
  stdout   expected standard output (absent: empty)
  stderr   expected standard error (absent: empty)
  merged   expected output when standard output and standard error share one
           pipe; replaces stdout and stderr
  status   expected exit status (absent: 0)
  stdout-to  a file that standard output is written to instead of a pipe,
           such as /dev/full; standard output is then not compared
  stdin-from  where standard input comes from instead of a pipe: a path
           opened for reading ("{tmp}" is a directory, "{root}" the source tree), "write-only PATH"
           for a descriptor that cannot be read, or "closed"
  memory   a limit on vesk's address space, in MiB; such cases are skipped
           under --no-memory-limits (the sanitizers need far more)
  stack    a limit on vesk's stack, in KiB, soft and hard alike
  env      variables of vesk's environment, one NAME=VALUE a line; a NAME
           alone removes that variable. The stamps that "{now}" matches are
           then the local time of the zone that TZ names.

A body is the lines up to the next header, each with its newline. Flags:
"noeol" drops the last newline; "esc" reads \\xHH, \\n, \\r, \\t and \\\\
as the bytes they name. Blank lines right before "===" or the end of the file
separate cases and belong to no body. In expected standard error "{now}"
matches a log entry's date and time, which must be the local time of the run,
and "{tmp}" stands for the case's temporary folder.

A case whose standard input is read at the prompt ends its standard error
with the prompt "> " and no newline, so that section needs "noeol".

Usage: run.py --vesk COMMAND [--only REGEX] [--skip REGEX=WHY]
              [--no-memory-limits] CASES...
--only runs the cases whose file name and title ("driver.case:12 NAME")
match REGEX; --skip skips them, giving WHY.
"""
import argparse
import os
import re
import resource
import shlex
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STAMP = re.compile(rb"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})")
KEYS = {"args", "script", "stdin", "stdout", "stderr", "merged", "status", "stdout-to",
        "stdin-from", "memory", "stack", "env"}
MiB = 1 << 20


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == ord("\\") and i + 1 < len(text):
            n = chr(text[i + 1])
            if n == "x":
                out.append(int(text[i + 2 : i + 4], 16))
                i += 4
                continue
            out += {"r": b"\r", "t": b"\t", "n": b"\n", "\\": b"\\"}[n]
            i += 2
            continue
        out.append(c)
        i += 1
    return bytes(out)


def parse_cases(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    cases, case, key, flags, body = [], None, None, [], []

    def close_section():
        nonlocal key, body
        if key is None:
            return
        data = b"".join(line + b"\n" for line in body)
        if "noeol" in flags:
            data = data[:-1]
        if "esc" in flags:
            data = unescape(data)
        case["sections"][key] = data
        key, body = None, []

    def trim_separators():
        while body and body[-1] == b"":
            body.pop()

    for number, line in enumerate(lines, 1):
        if line.startswith(b"=== "):
            trim_separators()
            close_section()
            case = {"name": line[4:].decode(), "file": path, "line": number, "sections": {}}
            cases.append(case)
        elif line.startswith(b"--- ") and case is not None:
            close_section()
            words = line[4:].decode().split()
            if not words or words[0] not in KEYS:
                sys.exit(f"{path}:{number}: unknown section {line!r}")
            key, flags = words[0], words[1:]
        elif key is not None:
            body.append(line)
        elif line.strip() and not line.startswith(b"#"):
            sys.exit(f"{path}:{number}: text outside a section")
    trim_separators()
    close_section()
    return cases


def match_expected(expected, actual, tmp):
    """Whether `actual` is `expected` with a log stamp for each "{now}":
    the stamps found, or None. Compares piece by piece, so that megabytes
    of expected text cost no more than a comparison."""
    parts = expected.replace(b"{tmp}", tmp.encode()).split(b"{now}")
    stamps, at = [], 0
    for i, part in enumerate(parts):
        if not actual.startswith(part, at):
            return None
        at += len(part)
        if i + 1 < len(parts):
            stamp = STAMP.fullmatch(actual, at, at + 19)
            if stamp is None:
                return None
            stamps.append(stamp.group(1))
            at += 19
    return stamps if at == len(actual) else None


def describe(expected, actual):
    """The two texts, or for long ones the first place where they part."""
    if len(expected) + len(actual) < 2000:
        return f"  expected: {expected!r}\n  actual:   {actual!r}"
    at = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
              min(len(expected), len(actual)))
    return (f"  lengths {len(expected)} and {len(actual)}, first difference at byte {at}\n"
            f"  expected: {expected[max(0, at - 40):at + 40]!r}\n"
            f"  actual:   {actual[max(0, at - 40):at + 40]!r}")


def check_stamps(stamps, started, finished, env):
    """Whether each stamp is a second of the run in the local time of `env`'s
    zone, as the C library reads TZ."""
    ours = os.environ.get("TZ")
    def use(tz):
        if tz is None:
            os.environ.pop("TZ", None)
        else:
            os.environ["TZ"] = tz
        time.tzset()
    use(env.get("TZ"))
    try:
        for stamp in stamps:
            moment = time.mktime(time.strptime(stamp.decode(), "%Y/%m/%d %H:%M:%S"))
            if not (int(started) - 1 <= moment <= finished + 1):
                shown = time.strftime("%Y/%m/%d %H:%M:%S", time.localtime(finished))
                return f"log time {stamp.decode()} is not the local time of the run, {shown}"
        return None
    finally:
        use(ours)


def environment_of(section):
    """os.environ changed as an "env" section says."""
    env = dict(os.environ)
    for line in section.decode().splitlines():
        name, has_value, value = line.partition("=")
        if has_value:
            env[name] = value
        else:
            env.pop(name, None)
    return env


def run_case(vesk, case):
    return run_sections(vesk, case["sections"])


def limit_memory(mib):
    """What the child runs before vesk: a limit on its address space."""
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (mib * MiB, mib * MiB))
    return apply


def limit_stack(kib):
    """What the child runs before vesk: a limit on its stack, which vesk
    cannot raise."""
    def apply():
        resource.setrlimit(resource.RLIMIT_STACK, (kib << 10, kib << 10))
    return apply


def open_stdin(source, tmp):
    """The descriptor that a "stdin-from" section names; None for "closed"."""
    source = source.replace("{tmp}", tmp).replace("{root}", ROOT)
    if source == "closed":
        return None
    if source.startswith("write-only "):
        return os.open(source[len("write-only "):], os.O_WRONLY)
    return os.open(source, os.O_RDONLY)


def run_sections(vesk, s):
    """Runs one case given as its sections; returns the list of problems."""
    with tempfile.TemporaryDirectory(prefix="vesk-e2e-") as tmp:
        script = os.path.join(tmp, "script.vsk")
        if "script" in s:
            with open(script, "wb") as f:
                f.write(s["script"])
        if "args" in s:
            args = [a.decode().replace("{script}", script).replace("{tmp}", tmp).replace("{root}", ROOT)
                    for a in s["args"].split(b"\n")[:-1]]
        else:
            args = [script] if "script" in s else []
        merged = "merged" in s
        target = s["stdout-to"].decode().strip() if "stdout-to" in s else None
        memory = int(s["memory"].decode()) if "memory" in s else None
        stdin_from = s["stdin-from"].decode().strip() if "stdin-from" in s else None
        stdin_fd = open_stdin(stdin_from, tmp) if stdin_from else None
        steps = []
        if memory:
            steps.append(limit_memory(memory))
        if "stack" in s:
            steps.append(limit_stack(int(s["stack"].decode())))
        if stdin_from == "closed":
            steps.append(lambda: os.close(0))
        env = environment_of(s.get("env", b""))
        started = time.time()
        with open(target, "wb") if target else open(os.devnull, "rb") as sink:
            proc = subprocess.run(
                [*vesk, *args],
                env=env,
                input=None if stdin_from else s.get("stdin", b""),
                stdin=stdin_fd if stdin_from else None,
                stdout=sink if target else subprocess.PIPE,
                stderr=subprocess.STDOUT if merged else subprocess.PIPE,
                preexec_fn=(lambda: [step() for step in steps]) if steps else None,
                timeout=600,
            )
        finished = time.time()
        if stdin_fd is not None:
            os.close(stdin_fd)
    problems = []
    status = int(s.get("status", b"0").decode().strip() or 0)
    if proc.returncode != status:
        problems.append(f"exit status {proc.returncode}, expected {status}")
    if merged:
        streams = [("merged", proc.stdout)]
    elif target:
        streams = [("stderr", proc.stderr)]
    else:
        streams = [("stdout", proc.stdout), ("stderr", proc.stderr)]
    for name, actual in streams:
        expected = s.get(name, b"")
        if b"{" not in expected:
            if actual != expected:
                problems.append(f"{name} differs\n{describe(expected, actual)}")
            continue
        stamps = match_expected(expected, actual, tmp)
        if stamps is None:
            problems.append(f"{name} differs\n{describe(expected, actual)}")
        else:
            stale = check_stamps(stamps, started, finished, env)
            if stale:
                problems.append(f"{name}: {stale}")
    return problems


def skip_reason(skips, name):
    """Why the case `name` is skipped, by the first of the "REGEX=WHY" in
    `skips` whose REGEX it matches, or None."""
    for pattern, _, why in (skip.partition("=") for skip in skips):
        if re.search(pattern, name):
            return why
    return None


class Tally:
    """Counts the cases, prints each failure with its problems, and ends
    with the closing line "N passed, N failed, N skipped"."""

    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def skip(self, name, why):
        self.skipped += 1
        print(f"SKIP {name}: {why}")

    def record(self, name, problems):
        if problems:
            self.failed += 1
            print(f"FAIL {name}")
            for p in problems:
                print("  " + p)
        else:
            self.passed += 1

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed, {self.skipped} skipped")
        return 1 if self.failed or not self.passed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True, type=shlex.split,
                        help="the command that runs vesk, such as a path or \"node vesk.js\"")
    parser.add_argument("--only", help="run only the cases whose file:line title matches this")
    parser.add_argument("--no-memory-limits", action="store_true",
                        help="skip the cases that limit vesk's memory")
    parser.add_argument("--skip", action="append", default=[], metavar="REGEX=WHY",
                        help="skip the cases whose title matches REGEX, saying WHY")
    parser.add_argument("paths", nargs="+", help="case files or folders of *.case files")
    opts = parser.parse_args()
    only = re.compile(opts.only) if opts.only else None
    files = []
    for path in opts.paths:
        if os.path.isdir(path):
            files += sorted(os.path.join(path, n) for n in os.listdir(path) if n.endswith(".case"))
        else:
            files.append(path)
    tally = Tally()
    for path in files:
        for case in parse_cases(path):
            name = f"{os.path.basename(path)}:{case['line']} {case['name']}"
            if only and not only.search(name):
                continue
            reason = skip_reason(opts.skip, name)
            if reason:
                tally.skip(name, reason)
                continue
            if opts.no_memory_limits and "memory" in case["sections"]:
                tally.skip(name, "memory limits are off")
                continue
            tally.record(name, run_case(opts.vesk, case))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
