#!/usr/bin/env python3
"""Measures vesk-lsp against its goals: diagnostics of a 1 MB document
within 50 ms of a one-character change, a 16 MB document opened (its
diagnostics published) within 1 s, and the server's memory at most four
times its open documents. The documents are gen.py's mixes, which print as
they go, so every change is analysed and run.

Usage: lsp_speed.py --lsp PATH [--mix arith] [--changes 20]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
from lsp_test import Client, URI  # noqa: E402


def script(mix, size, tmp):
    prefix = os.path.join(tmp, f"{mix}-{size}")
    subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), mix, str(size), prefix],
                   check=True, stdout=subprocess.DEVNULL)
    with open(prefix + ".vsk") as f:
        return f.read()


def memory_of(pid):
    """The server's resident memory now, and at its peak, in bytes."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return int(fields["VmRSS"].split()[0]) * 1024, int(fields["VmHWM"].split()[0]) * 1024


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--lsp", required=True)
    p.add_argument("--mix", default="arith")
    p.add_argument("--changes", type=int, default=20)
    args = p.parse_args()
    missed = []
    with tempfile.TemporaryDirectory() as tmp:
        small = script(args.mix, 1_000_000, tmp)
        large = script(args.mix, 16_000_000, tmp)

    client = Client(args.lsp)
    client.initialize()
    client.open(small)
    client.diagnostics(1)
    # One character a change: a space after the first "=", then taken away.
    line = 3
    column = small.split("\n")[line].index("=") + 1
    times = []
    for version in range(2, 2 + args.changes):
        insert = version % 2 == 0
        start = {"line": line, "character": column}
        end = start if insert else {"line": line, "character": column + 1}
        started = time.perf_counter()
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": version},
            "contentChanges": [{"range": {"start": start, "end": end},
                                "text": " " if insert else ""}]})
        client.diagnostics(version)
        times.append((time.perf_counter() - started) * 1000)
    median, worst = statistics.median(times), max(times)
    print(f"1 MB, a character changed: diagnostics in {median:.1f} ms (median of "
          f"{len(times)}), {worst:.1f} ms at worst; goal 50 ms")
    if median > 50:
        missed.append("diagnostics of 1 MB")
    client.request("shutdown")
    client.notify("exit")
    client.close()

    client = Client(args.lsp)
    client.initialize()
    started = time.perf_counter()
    client.open(large)
    client.diagnostics(1)
    opened = time.perf_counter() - started
    print(f"16 MB opened: diagnostics in {opened * 1000:.0f} ms; goal 1000 ms")
    if opened > 1:
        missed.append("16 MB opened")
    resident, peak = memory_of(client.proc.pid)
    ratio = resident / len(large.encode())
    print(f"memory with 16 MB open: {resident / 2**20:.1f} MiB, {ratio:.2f} times the "
          f"document (peak {peak / 2**20:.1f} MiB, {peak / len(large.encode()):.2f} times); "
          "goal 4 times")
    if ratio > 4:
        missed.append("memory")
    client.request("shutdown")
    client.notify("exit")
    client.close()
    print("goals: " + ("all met" if not missed else "missed: " + ", ".join(missed)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
