#!/usr/bin/env python3
"""Checks vesk-fmt -w: a file that would change is replaced in one step by
one of the same mode, a link's file is replaced and the link kept, and a
file that is formatted already, or has errors, is left as it is; and that
every example is formatted already.

Usage: fmt_write_test.py PATH_TO_vesk-fmt
"""
import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import Tally  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    fmt = sys.argv[1]
    tally = Tally()
    with tempfile.TemporaryDirectory() as tmp:
        def write(name, text, mode=0o644):
            path = os.path.join(tmp, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, mode)
            return path

        messy = write("messy.vsk", "print 1+2;\n", 0o640)
        clean = write("clean.vsk", "print 1 + 2;\n")
        broken = write("broken.vsk", "print 1+2\n")
        target = write("target.vsk", "var a=1;\n", 0o600)
        link = os.path.join(tmp, "link.vsk")
        os.symlink("target.vsk", link)
        before = {p: os.stat(p) for p in (clean, broken)}

        done = subprocess.run([fmt, "-w", messy, clean, broken, link],
                              capture_output=True)
        problems = []
        if done.returncode != 1 or done.stdout:
            problems.append(f"status {done.returncode}, output {done.stdout!r}")
        if done.stderr != broken.encode() + b": ParseError [2][EOF]: Expect ';' after expression.\n":
            problems.append(f"standard error {done.stderr!r}")

        def read(path):
            with open(path) as f:
                return f.read()

        if read(messy) != "print 1 + 2;\n" or os.stat(messy).st_mode & 0o7777 != 0o640:
            problems.append(f"messy.vsk: {read(messy)!r}, mode {os.stat(messy).st_mode:o}")
        if not os.path.islink(link) or read(target) != "var a = 1;\n" or \
                os.stat(target).st_mode & 0o7777 != 0o600:
            problems.append("the link's file was not replaced in place of its own")
        for path, status in before.items():
            now = os.stat(path)
            if (now.st_ino, now.st_mtime_ns) != (status.st_ino, status.st_mtime_ns):
                problems.append(f"{os.path.basename(path)} was rewritten")
        if read(broken) != "print 1+2\n":
            problems.append("broken.vsk changed")
        left = sorted(set(os.listdir(tmp)) - {"messy.vsk", "clean.vsk", "broken.vsk",
                                               "target.vsk", "link.vsk"})
        if left:
            problems.append(f"files left behind: {left}")
        tally.record("-w replaces what would change, and only that", problems)

        again = subprocess.run([fmt, "--check", messy, clean, link], capture_output=True)
        tally.record("after -w, --check finds nothing to change",
                     [] if (again.returncode, again.stdout, again.stderr) == (0, b"", b"")
                     else [f"status {again.returncode}, {again.stdout!r}, {again.stderr!r}"])
    examples = sorted(glob.glob(os.path.join(ROOT, "examples", "*.vsk")))
    checked = subprocess.run([fmt, "--check", *examples], capture_output=True)
    tally.record(f"vesk-fmt --check of the {len(examples)} examples",
                 [] if (checked.returncode, checked.stdout, checked.stderr) == (0, b"", b"")
                 else [f"status {checked.returncode}, {checked.stdout + checked.stderr!r}"])
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
