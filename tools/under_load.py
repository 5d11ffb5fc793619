#!/usr/bin/env python3
"""Runs continuous integration whole, as .ci/run does it on a clean clone
of the repository's committed work, or a command given after "--" in this
tree, N times beside busy processes on every core, as a shared machine has
them, and reports the time and outcome of each run and, for each failure,
the steps of .ci/run that failed, the tests that failed in them and what
they printed.

Usage: tools/under_load.py [--runs N] [--load K] [--keep DIR] [-- COMMAND...]

--load is the number of busy processes (by default one per CPU that this
process may run on, which a CPU set may make fewer than the machine's); each run's
whole output is kept in DIR (by default a new temporary folder), and each
clean clone is removed once its run ends. Exits with status 1 when a run
failed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_ci_in_clone(keep, run):
    """Clones the repository's committed work afresh and runs .ci/run there;
    returns its status and output."""
    clone = os.path.join(keep, f"clone-{run}")
    shutil.rmtree(clone, ignore_errors=True)
    cloned = subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", ROOT, clone],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if cloned.returncode != 0:
        return cloned.returncode, "git clone failed:\n" + cloned.stdout.decode(errors="replace")
    try:
        proc = subprocess.run([os.path.join(clone, ".ci", "run")], cwd=clone,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        return proc.returncode, proc.stdout.decode(errors="replace")
    finally:
        shutil.rmtree(clone, ignore_errors=True)


def run_command(shell_command):
    proc = subprocess.run(shell_command, shell=True, cwd=ROOT, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return proc.returncode, proc.stdout.decode(errors="replace")


def failed_steps(output):
    """The steps that .ci/run reported failed, each with what it printed."""
    steps = []
    for failed in re.finditer(r"^ci: FAILED: (.*) \(status", output, re.MULTILINE):
        name = failed.group(1)
        start = output.rfind(f"ci: step: {name}\n", 0, failed.start())
        steps.append((name, output[max(start, 0):failed.start()]))
    return steps


def failed_tests(output):
    """The names ctest lists under "The following tests FAILED:"."""
    names = []
    for block in re.findall(r"The following tests FAILED:\n((?:\s+\d+ - .*\n)+)", output):
        names += [m.group(1) for m in re.finditer(r"\d+ - (.*?) \(", block)]
    return names


def failure_report(output, names):
    """What ctest printed of each failed test (its output on failure), or
    the output's last lines when no test is named."""
    if not names:
        return "\n".join(output.splitlines()[-40:])
    parts = []
    for name in names:
        start = re.search(rf"Test +#\d+: {re.escape(name)} \.+.*\n", output)
        if start is None:
            parts.append(f"{name}: (no output found)")
            continue
        following = output[start.end():]
        end = re.search(r"^ *(Start +\d+:|\d+/\d+ Test +#)", following, re.MULTILINE)
        parts.append(start.group(0) + following[:end.start() if end else 4000])
    return "\n".join(parts)


def usable_cpus():
    """The CPUs this process may run on, as its CPU set allows."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--load", type=int, default=usable_cpus())
    p.add_argument("--keep")
    p.add_argument("command", nargs=argparse.REMAINDER)
    o = p.parse_args()
    command = o.command[1:] if o.command[:1] == ["--"] else o.command
    shell_command = " ".join(command) if command else None
    keep = o.keep or tempfile.mkdtemp(prefix="under-load-")
    os.makedirs(keep, exist_ok=True)
    print(f"command: {shell_command or '.ci/run on a clean clone'}\n"
          f"load: {o.load} busy processes on {usable_cpus()} usable CPUs\n"
          f"outputs: {keep}", flush=True)
    load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(o.load)]
    failures = 0
    times = []
    try:
        for run in range(1, o.runs + 1):
            started = time.monotonic()
            status, output = (run_command(shell_command) if shell_command
                              else run_ci_in_clone(keep, run))
            seconds = time.monotonic() - started
            times.append(seconds)
            log = os.path.join(keep, f"run-{run}.log")
            with open(log, "w", encoding="utf-8") as f:
                f.write(output)
            load_now = os.getloadavg()[0]
            if status == 0:
                print(f"run {run}: passed in {seconds:.0f} s (load {load_now:.1f})", flush=True)
                continue
            failures += 1
            steps = failed_steps(output) or [(None, output)]
            print(f"run {run}: FAILED (status {status}) in {seconds:.0f} s "
                  f"(load {load_now:.1f}); output in {log}", flush=True)
            for name, printed in steps:
                names = failed_tests(printed)
                if name:
                    print(f"  step failed: {name}" + (f": {', '.join(names)}" if names else ""))
                print(failure_report(printed, names), flush=True)
    finally:
        for proc in load:
            proc.kill()
        for proc in load:
            proc.wait()
    print(f"{o.runs - failures} of {o.runs} runs passed; times "
          f"{', '.join(f'{t:.0f}' for t in times)} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
