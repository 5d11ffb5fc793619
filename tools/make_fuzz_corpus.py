#!/usr/bin/env python3
"""Writes the fuzz seed corpus: every script and standard input of the
end-to-end cases, and every example, one file each, named by content hash.

Usage: tools/make_fuzz_corpus.py [OUTPUT_DIR]   (default fuzz/corpus)
"""
import hashlib
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import run  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "fuzz", "corpus")
os.makedirs(out, exist_ok=True)
seeds = []
cases = os.path.join(ROOT, "tests", "e2e", "cases")
for name in sorted(os.listdir(cases)):
    if name.endswith(".case"):
        for case in run.parse_cases(os.path.join(cases, name)):
            seeds += [case["sections"][k] for k in ("script", "stdin") if k in case["sections"]]
examples = os.path.join(ROOT, "examples")
for name in sorted(os.listdir(examples)):
    with open(os.path.join(examples, name), "rb") as f:
        seeds.append(f.read())
for seed in seeds:
    if seed and len(seed) <= 8192:
        with open(os.path.join(out, hashlib.sha1(seed).hexdigest()), "wb") as f:
            f.write(seed)
print(f"{len(os.listdir(out))} seeds in {out}")
