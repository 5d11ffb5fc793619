#!/usr/bin/env python3
"""Runs vesk, lua5.4 and mawk side by side on generated programs and prints,
for each mix and size, the throughput in MB of source per second, the peak
resident memory per source byte beyond what the tool takes to start (its
peak for an empty program), and vesk's ratios to each peer.

Usage: compare.py --vesk PATH [--baseline PATH] [--quick] [--sizes 10,100]
                  [--mixes arith,print,...] [--runs 5]
Runs are interleaved (vesk, lua, mawk, vesk, ...) and the median is taken;
standard output and standard error go to /dev/null. --baseline adds another
build of vesk, such as the one before a change, to the same rounds; vesk must
then be at least as fast on every mix and size. Then checks vesk's
performance goals: exits with status 1 when one is not met.

The full run takes about ten minutes; --quick (1 and 10 MB, 3 runs) about
one, and its figures are noisier: a busy machine moves its timings by more
than the goals allow, so it reports the speed goals without failing on
them, and fails on the memory goals alone.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


# A child of this process is counted, in its peak memory, with the pages of
# Python that it was forked with, tens of MB; GNU time's own child is forked
# from a small process, and its peak is the program's.
GNU_TIME = "/usr/bin/time"


def measure(cmd):
    with open(os.devnull, "wb") as null, tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", peak.name] + cmd,
                                stdout=null, stderr=null)
        _, status, _ = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        kib = int(peak.read().split()[-1])
    return elapsed, kib * 1024, os.waitstatus_to_exitcode(status)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--vesk", required=True)
    p.add_argument("--baseline", help="another vesk to measure in the same rounds")
    p.add_argument("--sizes", default="10,100", help="MB, comma-separated")
    p.add_argument("--mixes", default="arith,decimal,print,string,comment,chain,rights,nesting,ones")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--quick", action="store_true", help="1 and 10 MB, 3 runs")
    o = p.parse_args()
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"compare.py: {GNU_TIME} (Debian's package time) measures peak memory")
    if o.quick:
        o.sizes, o.runs = "1,10", 3
    sizes = [int(s) for s in o.sizes.split(",")]
    print(f"{len(sizes)} sizes x {len(o.mixes.split(','))} mixes x {o.runs} runs of 3 tools; "
          f"the largest programs are {max(sizes)} MB", flush=True)
    tools = {
        "vesk": lambda base: [o.vesk, base + ".vsk"],
        "lua5.4": lambda base: ["lua5.4", base + ".lua"],
        "mawk": lambda base: ["mawk", "-f", base + ".awk"],
    }
    if o.baseline:
        tools["baseline"] = lambda base: [o.baseline, base + ".vsk"]
    print(f"{'mix':8} {'MB':>4} | " + " | ".join(f"{t:>18}" for t in tools)
          + " | vesk/lua vesk/mawk (speed)")
    with tempfile.TemporaryDirectory(prefix="vesk-bench-") as tmp:
        empty = os.path.join(tmp, "empty")
        for ext in ("vsk", "lua", "awk"):
            open(f"{empty}.{ext}", "w").close()
        results = {}  # (mix, MB) -> (speed per tool, memory per byte per tool, seconds per tool)
        startup = {t: [] for t in tools}
        start_peaks = {t: [] for t in tools}
        for _ in range(max(o.runs, 21)):
            for t, cmd in tools.items():
                elapsed, peak, _ = measure(cmd(empty))
                startup[t].append(elapsed)
                start_peaks[t].append(peak)
        start_peak = {t: statistics.median(start_peaks[t]) for t in tools}
        print(f"{'start-up':8} {'0':>4} | " + " | ".join(
            f"{statistics.median(startup[t]) * 1000:8.2f} ms {start_peak[t] / 1024:5.0f} KB"
            for t in tools))
        for mix in o.mixes.split(","):
            for mb in sizes:
                base = os.path.join(tmp, f"{mix}-{mb}")
                # In a process of its own: a child inherits the peak memory
                # of the process it was forked from.
                subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), mix,
                                str(mb * 10**6), base], check=True)
                size = os.path.getsize(base + ".vsk")
                times = {t: [] for t in tools}
                peaks = {t: [] for t in tools}
                failed = set()
                for _ in range(o.runs):
                    for t, cmd in tools.items():
                        elapsed, peak, code = measure(cmd(base))
                        times[t].append(elapsed)
                        peaks[t].append(peak)
                        if code != 0:
                            failed.add(t)
                speed = {t: size / 1e6 / statistics.median(times[t]) for t in tools}
                memory = {t: (statistics.median(peaks[t]) - start_peak[t]) / size for t in tools}
                results[(mix, mb)] = (speed, memory,
                                      {t: statistics.median(times[t]) for t in tools})
                cells = []
                for t in tools:
                    mark = "!" if t in failed else " "
                    cells.append(f"{speed[t]:7.1f} MB/s {memory[t]:5.1f}x{mark}")
                ratios = f" | {speed['vesk'] / speed['lua5.4']:8.2f} {speed['vesk'] / speed['mawk']:9.2f}"
                if o.baseline:
                    ratios += f" {speed['vesk'] / speed['baseline']:13.2f}"
                print(f"{mix:8} {mb:>4} | " + " | ".join(cells) + ratios, flush=True)
                for ext in ("vsk", "lua", "awk"):
                    os.unlink(f"{base}.{ext}")
    print("Memory is peak resident size beyond the start's, per source byte; "
          "! marks a tool that exited non-zero.")
    chain = string_chain_growth(o.vesk, o.runs)
    return 0 if report_targets(results, {t: statistics.median(startup[t]) for t in tools},
                               chain, speed_counts=not o.quick) else 1


def string_chain_growth(vesk, runs):
    """How much longer vesk takes for s + s + ... + s of 200,000 operands
    than of 100,000: 2 where the chain is joined in linear time. The runs
    take tens of milliseconds, so there are at least 15 of each, interleaved,
    to keep the ratio steady on a noisy machine."""
    seconds = {100_000: [], 200_000: []}
    with tempfile.TemporaryDirectory(prefix="vesk-bench-") as tmp:
        paths = {}
        for n in seconds:
            paths[n] = os.path.join(tmp, f"chain-{n}.vsk")
            with open(paths[n], "w") as f:
                f.write('var s = "abcdefghij";\nvar t = s' + " + s" * (n - 1) + ";\n")
        for _ in range(max(runs, 15)):
            for n in seconds:
                seconds[n].append(measure([vesk, paths[n]])[0])
    small, large = (statistics.median(seconds[n]) for n in (100_000, 200_000))
    print(f"string chain: {small * 1000:.1f} ms for 100,000 operands, "
          f"{large * 1000:.1f} ms for 200,000")
    return large / small


def report_targets(results, startup, chain, speed_counts=True):
    """Checks the figures against the goals set for vesk; whether all are met.
    Speed goals that do not count are reported, and a miss fails nothing."""
    lines = []
    missed = []
    reported = []

    def goal(text, value, limit, at_least=True, speed=False):
        ok = value >= limit if at_least else value <= limit
        counts = speed_counts or not speed
        if not counts:
            reported.append(text)
        elif not ok:
            missed.append(text)
        verdict = ("met" if ok else "NOT met") if counts else ("seen" if ok else "missed")
        lines.append(f"  {verdict:7}  {text}: {value:.2f} ({'>=' if at_least else '<='} {limit})"
                     + ("" if counts else "  (timing, reported only)"))

    largest = max(mb for (_, mb) in results)
    # Set on the mixes as they print, a little below what the front end
    # of January 2027 measured against the peers here (arithmetic 3.2 to
    # 4.4 times lua5.4 and 2.6 to 2.7 times mawk, decimals 2.8 to 2.9 times
    # mawk, strings 2.0 to 2.1, comments 1.6 to 2.0, prints 1.1 to 1.2).
    speed_goals = {"arith": [("lua5.4", 3), ("mawk", 2.3)], "decimal": [("mawk", 2.3)],
                   "string": [("mawk", 1.8)], "comment": [("mawk", 1.4)],
                   "print": [("mawk", 0.9)]}
    # Peak memory per source byte at the largest size; smaller sizes may
    # take 0.3 more, for what does not grow with the source.
    memory_goals = {"arith": 2.0, "decimal": 2.0, "print": 2.0, "string": 2.0, "comment": 1.1, "chain": 2.5,
                    "rights": 2.5, "nesting": 2.5, "ones": 16}
    for (mix, mb), (speed, memory, seconds) in sorted(results.items()):
        for peer, ratio in speed_goals.get(mix, []):
            goal(f"{mix} {mb} MB speed / {peer}", speed["vesk"] / speed[peer], ratio, speed=True)
        if "baseline" in speed:
            goal(f"{mix} {mb} MB speed / baseline", speed["vesk"] / speed["baseline"], 1,
                 speed=True)
        if mix in memory_goals:
            limit = memory_goals[mix] + (0 if mb == largest else 0.3)
            goal(f"{mix} {mb} MB peak memory per source byte", memory["vesk"], limit,
                 at_least=False)
        small_mb = min(m for (x, m) in results if x == mix)
        if mb == 10 * small_mb:
            small = results[(mix, small_mb)]
            goal(f"{mix} time growth {small_mb} to {mb} MB", seconds["vesk"] / small[2]["vesk"], 11,
                 at_least=False, speed=True)
            goal(f"{mix} memory growth {small_mb} to {mb} MB",
                 memory["vesk"] * mb / (small[1]["vesk"] * small_mb), 11, at_least=False)
    goal("start-up ms, vesk minus lua5.4", (startup["vesk"] - startup["lua5.4"]) * 1000, 0,
         at_least=False, speed=True)
    goal("string chain time, 200,000 operands / 100,000", chain, 2.5, at_least=False, speed=True)
    print("Goals:")
    print("\n".join(lines))
    counted = len(lines) - len(reported)
    print(f"{counted - len(missed)} of {counted} goals met"
          + (f"; {len(reported)} speed goals reported only" if reported else ""))
    return not missed


if __name__ == "__main__":
    sys.exit(main())
