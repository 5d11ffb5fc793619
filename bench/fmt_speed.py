#!/usr/bin/env python3
"""Measures vesk-fmt: megabytes a second of each mix, as written (formatted
already) and with its blanks squeezed out (every line to lay out again),
against the goal of 50 MB/s; and its peak memory beside the script's size.
Needs GNU time (Debian's time package).

Usage: fmt_speed.py --fmt PATH [--size MB] [--mixes arith,print,...]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GOAL_MB_PER_S = 50


def measure(cmd, path):
    """Seconds of the best of three runs, and the peak memory in MiB, which
    GNU time reads (a child of this process would count its memory too)."""
    best, peak = None, 0
    for _ in range(3):
        started = time.perf_counter()
        with open(path, "rb") as script:
            done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=script,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, int(done.stderr.split()[-1]) / 1024)
    return best, peak


def squeezed(text):
    """The script with the blanks around operators gone, which the
    formatter puts back."""
    return re.sub(rb" ?([-+*/=;()]) ?", rb"\1", text).replace(b"var", b"var ").replace(
        b"print", b"print ")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--fmt", required=True)
    p.add_argument("--size", type=float, default=50, help="MB")
    p.add_argument("--mixes", default="arith,decimal,print,string,comment,nesting")
    args = p.parse_args()
    size = int(args.size * 1e6)
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{'mix':10} {'kind':10} {'MB/s':>8} {'peak MiB':>9} {'script MiB':>10}")
        for mix in args.mixes.split(","):
            prefix = os.path.join(tmp, mix)
            subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), mix, str(size), prefix],
                           check=True, stdout=subprocess.DEVNULL)
            with open(prefix + ".vsk", "rb") as f:
                text = f.read()
            with open(prefix + ".squeezed.vsk", "wb") as f:
                f.write(squeezed(text))
            for kind, path in [("as is", prefix + ".vsk"), ("squeezed", prefix + ".squeezed.vsk")]:
                seconds, peak = measure([args.fmt], path)
                megabytes = os.path.getsize(path) / 1e6
                rate = megabytes / seconds
                failed |= rate < GOAL_MB_PER_S
                print(f"{mix:10} {kind:10} {rate:8.1f} {peak:9.1f} "
                      f"{os.path.getsize(path) / 2**20:10.1f}")
    print(f"goal: {GOAL_MB_PER_S} MB/s or more on every mix: {'missed' if failed else 'met'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
