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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from run import Tally  # noqa: E402


def main():
    build = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="vesk-install-") as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, "bin", "vesk")
        page = os.path.join(prefix, "share", "man", "man1", "vesk.1.gz")
        formatter = os.path.join(prefix, "bin", "vesk-fmt")
        formatter_page = os.path.join(prefix, "share", "man", "man1", "vesk-fmt.1.gz")
        server = os.path.join(prefix, "bin", "vesk-lsp")
        server_page = os.path.join(prefix, "share", "man", "man1", "vesk-lsp.1.gz")
        for path in (program, page, formatter, formatter_page, server, server_page):
            if not os.path.isfile(path):
                problems.append(f"not installed: {os.path.relpath(path, prefix)}")
        if not problems:
            run = subprocess.run([program], input=b"print 6 * 7;\n", capture_output=True)
            if run.stdout != b"42\n":
                problems.append(f"installed vesk printed {run.stdout!r}")
            run = subprocess.run([formatter], input=b"print 6*7;\n", capture_output=True)
            if run.stdout != b"print 6 * 7;\n":
                problems.append(f"installed vesk-fmt printed {run.stdout!r}")
            if shutil.which("man"):
                shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                       env={**os.environ, "MANPAGER": "cat", "PAGER": "cat"})
                if shown.returncode != 0 or "vesk - interpreter" not in shown.stdout:
                    problems.append(f"man -l failed: {shown.stderr.strip()}")
    tally = Tally()
    tally.record("install into a fresh prefix", problems)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
