#!/usr/bin/env python3
"""Stress cases, generated at test time and checked for exact output: long
chains, nesting at and past the limit, long and many prompt lines, large
scripts, and scripts of arbitrary bytes.

Usage: stress.py --vesk COMMAND [--skip REGEX=WHY]
"""
import argparse
import os
import random
import re
import signal
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402

NESTING_LIMIT = 10000
# Nothing recurses with the nesting, so the stack limit changes nothing:
# the nesting cases run under each of these (KiB, soft and hard), and under
# the limit vesk was started with.
STACK_LIMITS = [64, 256, 8192]
LOG = rb"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "


def log_twice(message):
    return ("{now} " + message + "\n") * 2


def chain_cases():
    ops = 1_000_000
    yield "a chain of a million operators", {
        "script": b"print 1" + b" + 1" * ops + b";\n",
        "stdout": b"1.000001e+06\n",
        "stderr": b"(print " + b"(+ " * ops + b"1" + b" 1)" * ops + b")\n",
    }
    yield "a chain of a million mixed operators", {
        "script": b"print 2" + b" * 1 - 1 + 1" * (ops // 3) + b" == 2;\n",
        "stdout": b"true\n",
        # (2 * 1) - 1 + (1 * 1) - 1 + ... - 1 + 1, nested to the left
        "stderr": b"(print (== " + b"(+ (- " * (ops // 3) + b"(* 2 1)"
        + b" 1) (* 1 1))" * (ops // 3 - 1) + b" 1) 1) 2))\n",
    }


def nesting_cases():
    n = NESTING_LIMIT
    yield "parentheses nested to the limit", {
        "script": b"print " + b"(" * n + b"1" + b")" * n + b";\n",
        "stdout": b"1\n",
        "stderr": b"(print " + b"(group " * n + b"1" + b")" * n + b")\n",
    }
    yield "parentheses nested one level past the limit", {
        "script": b"print " + b"(" * (n + 1) + b"1" + b")" * (n + 1) + b";\nprint 2;\n",
        "stderr": log_twice("ParseError [1][LEFT_PAREN]: Expression nested too deeply").encode(),
        "status": b"1",
    }
    yield "unary operators nested to the limit and past it", {
        "stdin": b"print " + b"-" * n + b"1;\nprint " + b"!" * (n + 1) + b"true;\n",
        "stdout": b"1\n",
        "stderr": b"> (print " + b"(- " * n + b"1" + b")" * n + b")\n> {now} "
        + b"ParseError [1][BANG]: Expression nested too deeply\n\n> ",
    }
    yield "assignments nested to the limit", {
        "script": b"var a; print " + b"a = " * n + b"3;\n",
        "stdout": b"3\n",
        "stderr": b"(var a)(print " + b"(= a " * n + b"3" + b")" * n + b")\n",
    }
    # Each "(-a = " opens two levels that stay open, "(" and "="; the "-"
    # closes with its operand a. Level 10,001 is a parenthesis.
    yield "nesting of every kind mixed, past the limit", {
        "script": b"var a; print " + b"(-a = " * (n // 2 + 1) + b"1" + b")" * (n // 2 + 1) + b";\n",
        "stderr": log_twice("ParseError [1][LEFT_PAREN]: Expression nested too deeply").encode(),
        "status": b"1",
    }


def prompt_cases():
    lines = 100_000
    yield "a hundred thousand prompt lines", {
        "stdin": b"".join(b"var v%d = %d; print v%d;\n" % (i, i, i) for i in range(lines)),
        "stdout": b"".join(b"%d\n" % i if i < 1_000_000 else b"" for i in range(lines)),
        "stderr": b"".join(b"> (var v%d %d)(print v%d)\n" % (i, i, i) for i in range(lines)) + b"> ",
    }

    def string_line(length, end=b"\n"):
        body = b"x" * (length - len(b'print "";'))
        return b'print "' + body + b'";' + end, body

    line, body = string_line(65535)
    yield "a prompt line of 65,535 bytes runs", {
        "stdin": line + b"print 2;\n",
        "stdout": body + b"\n2\n",
        "stderr": b"> (print " + body + b")\n> (print 2)\n> ",
    }
    line, body = string_line(65534, b"\r\n")
    too_long = b"{now} read standard input: line too long\n"
    yield "a carriage return counts towards the 65,535 bytes", {
        "stdin": line + string_line(65535, b"\r\n")[0] + b"print 3;\n",
        "stdout": body + b"\n",
        "stderr": b"> (print " + body + b")\n> " + too_long,
        "status": b"1",
    }
    yield "a prompt line of 65,536 bytes is logged and ends the prompt without running", {
        "stdin": b"print 1;\n" + string_line(65536)[0] + b"print 2;\n",
        "stdout": b"1\n",
        "stderr": b"> (print 1)\n> " + too_long,
        "status": b"1",
    }
    line, body = string_line(65535, b"")
    yield "a last line of 65,535 bytes without newline runs", {
        "stdin": line,
        "stdout": body + b"\n",
        "stderr": b"> (print " + body + b")\n> ",
    }
    yield "a last line of 65,536 bytes without newline does not", {
        "stdin": string_line(65536, b"")[0],
        "stderr": b"> " + too_long,
        "status": b"1",
    }


def piped_script_case():
    lines = 100_000
    return "a 900 KB script read from a pipe, past the first guess of its size", {
        "args": b"/dev/stdin\n",
        "stdin": b"print 1;\n" * lines,
        "stdout": b"1\n" * lines,
        "stderr": b"(print 1)" * lines + b"\n",
    }


def large_script_case():
    """About 20 MB of declarations, assignments, prints and comments, with
    the output and rendering the generator expects of them."""
    rnd = random.Random(7)
    values = {}  # variable number -> its number value
    recent = []  # the variables most recently given a value
    script, stdout, rendering = [], [], []
    size = i = 0
    while size < 20_000_000:
        k = rnd.randrange(5)
        if k == 0:
            text = "var a%d = %d;" % (i, i % 1000)
            rendering.append("(var a%d %d)" % (i, i % 1000))
            values[i] = i % 1000
            recent = (recent + [i])[-50:]
        elif k == 1 and recent:
            j = rnd.choice(recent)
            text = "print a%d * 2 - 1;" % j
            rendering.append("(print (- (* a%d 2) 1))" % j)
            stdout.append("%d" % (values[j] * 2 - 1))
        elif k == 2:
            text = '// comment %d with "quotes" and ( ;' % i
        elif k == 3:
            text = 'print "s%d" + "t";' % i
            rendering.append("(print (+ s%d t))" % i)
            stdout.append("s%dt" % i)
        elif recent:
            j = rnd.choice(recent)
            text = "a%d = %d;" % (j, i % 7)
            rendering.append("(= a%d %d)" % (j, i % 7))
            values[j] = i % 7
        else:
            text = "var b%d;" % i
            rendering.append("(var b%d)" % i)
        script.append(text)
        size += len(text) + 1
        i += 1
    return "a 20 MB script of mixed statements", {
        "script": ("\n".join(script) + "\n").encode(),
        "stdout": "".join(line + "\n" for line in stdout).encode(),
        "stderr": ("".join(rendering) + "\n").encode(),
    }


def rendered_beside_case():
    """A script of enough code is executed while it is rendered: on one
    pipe its printed line and its error still come after the whole
    rendering."""
    count = 30_000
    line = count + 2
    error = f"RuntimeError [{line}][PLUS] Error: Operands must be numbers or strings: 1 + <nil>"
    return "a large script's output and error after its whole rendering, on one pipe", {
        "script": b"var a = 1;\n" * count + b"print a;\nprint a + nil;\n",
        "merged": b"(var a 1)" * count + b"(print a)(print (+ a <nil>))\n1\n" +
                  log_twice(error).encode(),
        "status": b"1\n",
    }


def byte_cases():
    high = bytes(range(0x80, 0x100))
    yield "every byte from 0x80 up is one invalid character", {
        "script": b" ".join(bytes([b]) for b in high),
        "stderr": (("{now} ScanError [1] Error: Unexpected character \ufffd\n" * 129)).encode(),
        "status": b"1",
    }
    yield "NUL bytes are unexpected characters, but stay inside strings", {
        "script": b'print "\x00a\x00";\n\x00',
        "stderr": b"{now} ScanError [2] Error: Unexpected character \x00\n" * 2,
        "status": b"1",
    }
    yield "NUL bytes inside strings print as they are", {
        "script": b'print "\x00a\x00";\n',
        "stdout": b"\x00a\x00\n",
        "stderr": b"(print \x00a\x00)\n",
    }


KNOWN_ENTRY = re.compile(
    LOG + rb"(ScanError \[\d+\] Error: .*|ParseError \[\d+\]\[[A-Z_]+\]: .*|"
    rb"RuntimeError \[\d+\]\[[A-Z_]+\] Error: .*)"
)


def arbitrary_bytes(vesk):
    """Random bytes and every byte value: the program must end normally, and
    every line of standard error must be a prompt, a rendering or a known
    log entry."""
    rnd = random.Random(11)
    inputs = [bytes(range(256)) * 4, bytes(rnd.randrange(256) for _ in range(200_000))]
    alphabet = b'()+-*/!=<>;" \nvar print x 1 2.5 nil true\xff\x00'
    inputs.append(bytes(rnd.choice(alphabet) for _ in range(200_000)))
    problems = []
    for data in inputs:
        for mode in ("script", "prompt"):
            if mode == "script":
                path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "vesk-stress-bytes.vsk")
                with open(path, "wb") as f:
                    f.write(data)
                proc = subprocess.run([*vesk, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=600)
                os.unlink(path)
                ok_status = {0, 1}
            else:
                proc = subprocess.run([*vesk], input=data, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=600)
                ok_status = {0}
            if proc.returncode not in ok_status:
                problems.append(f"{mode} of {len(data)} bytes: status {proc.returncode}")
            for entry in re.findall(LOG + rb"[^\n]*", proc.stderr):
                if not KNOWN_ENTRY.fullmatch(entry):
                    problems.append(f"{mode}: unknown log entry {entry[:200]!r}")
                    break
            if b"Sanitizer" in proc.stderr or b"runtime error" in proc.stderr:
                problems.append(f"{mode}: sanitizer report")
    return problems


def broken_pipe(vesk):
    """A reader that goes away ends the program quietly through SIGPIPE, as
    it ends other filters."""
    script = os.path.join(os.environ.get("TMPDIR", "/tmp"), "vesk-stress-pipe.vsk")
    with open(script, "wb") as f:
        f.write(b"print 1;\n" * 200_000)
    with open(script + ".err", "w+b") as errors:
        proc = subprocess.Popen([*vesk, script], stdout=subprocess.PIPE, stderr=errors)
        first = proc.stdout.read(2)
        proc.stdout.close()
        proc.wait()
        errors.seek(0)
        err = errors.read()
    os.unlink(script)
    os.unlink(script + ".err")
    problems = []
    if first != b"1\n":
        problems.append(f"first line {first!r}")
    if proc.returncode != -signal.SIGPIPE:
        problems.append(f"status {proc.returncode}, expected death by SIGPIPE")
    if re.search(LOG, err):
        problems.append(f"log entries written: {err[-200:]!r}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True, type=shlex.split,
                        help="the command that runs vesk, such as a path or \"node vesk.js\"")
    parser.add_argument("--skip", action="append", default=[], metavar="REGEX=WHY",
                        help="skip the cases whose name matches REGEX, saying WHY")
    opts = parser.parse_args()
    cases = [*chain_cases(), *prompt_cases(), piped_script_case(), large_script_case(),
             rendered_beside_case(), *byte_cases(), *nesting_cases()]
    for kib in STACK_LIMITS:
        cases += [(f"{name}, stack limit {kib} KiB", {**sections, "stack": b"%d" % kib})
                  for name, sections in nesting_cases()]
    tests = [(name, lambda s=sections: run.run_sections(opts.vesk, s)) for name, sections in cases]
    tests.append(("arbitrary bytes", lambda: arbitrary_bytes(opts.vesk)))
    tests.append(("a closed pipe", lambda: broken_pipe(opts.vesk)))
    tally = run.Tally()
    for name, test in tests:
        reason = run.skip_reason(opts.skip, name)
        if reason:
            tally.skip(name, reason)
        else:
            tally.record(name, test())
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
