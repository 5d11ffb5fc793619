#!/usr/bin/env python3
"""Installs into a fresh prefix and checks what lands there: the program,
which runs, and the manual page, which man can show.

Usage: install_test.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    build = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="vesk-install-") as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, "bin", "vesk")
        page = os.path.join(prefix, "share", "man", "man1", "vesk.1")
        for path in (program, page):
            if not os.path.isfile(path):
                problems.append(f"not installed: {os.path.relpath(path, prefix)}")
        if not problems:
            run = subprocess.run([program], input=b"print 6 * 7;\n", capture_output=True)
            if run.stdout != b"42\n":
                problems.append(f"installed vesk printed {run.stdout!r}")
            if shutil.which("man"):
                shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                       env={**os.environ, "MANPAGER": "cat", "PAGER": "cat"})
                if shown.returncode != 0 or "vesk - interpreter" not in shown.stdout:
                    problems.append(f"man -l failed: {shown.stderr.strip()}")
    for p in problems:
        print(p)
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
