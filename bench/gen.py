#!/usr/bin/env python3
"""Generates benchmark programs of one mix and size, in Vesk and in the
equivalent Lua and awk, reproducibly from a seed.

Usage: gen.py MIX SIZE_BYTES OUT_PREFIX [--seed N]
Writes OUT_PREFIX.vsk, OUT_PREFIX.lua and OUT_PREFIX.awk. Mixes:
  arith     declarations and assignments of arithmetic
  decimal   declarations and assignments of decimals over longer names
  print     one print per line
  string    string concatenation
  comment   mostly comments
  chain     one long left-associative chain
  rights    one long chain whose right operands are each more than a leaf
  nesting   statements with deeply nested parentheses
  ones      the smallest statement, 1;, over and over
Every mix prints as scripts do: a print statement among its first few and
then one every PRINT_EVERY statements, of the name assigned last.
"""
import argparse
import random
import re

PRINT_EVERY = 40
ASSIGNED = re.compile(r"^(?:var )?(\w+) =")


def arith(rnd, i, declared):
    """Declarations and assignments over a thousand variables."""
    a, b, c = rnd.randrange(1000), rnd.randrange(1, 1000), rnd.randrange(1, 100)
    if len(declared) < 1000 or rnd.randrange(2):
        name = f"v{i % 1000}"
        declared.append(name)
        expr = f"{a} + {b} * {c} - {a} / {b}"
        return f"var {name} = {expr};", f"{name} = {expr}", f"{name} = {expr}"
    name = rnd.choice(declared[-1000:])
    expr = f"{name} * 2 - {c}"
    return f"{name} = {expr};", f"{name} = {expr}", f"{name} = {expr}"


def decimals(rnd, i, declared):
    """Arithmetic of decimals over two thousand names of 6 to 14 bytes."""
    def decimal():
        return f"{rnd.randrange(10000)}.{rnd.randrange(1, 100):02d}"
    if len(declared) < 2000:
        name = rnd.choice(["rate", "total", "count", "balance", "offset"]) + f"_{i}"
        declared.append(name)
        value = decimal()
        return f"var {name} = {value};", f"{name} = {value}", f"{name} = {value}"
    a, b, c = (rnd.choice(declared) for _ in range(3))
    expr = f"{b} * {decimal()} + {c} / {decimal()} - {decimal()}"
    return f"{a} = {expr};", f"{a} = {expr}", f"{a} = {expr}"


def prints(rnd, i, declared):
    a, b = rnd.randrange(100000), rnd.randrange(1, 1000)
    return (f"print {a} + {b};", f"print({a} + {b})", f"print {a} + {b}")


def strings(rnd, i, declared):
    w = "".join(rnd.choice("abcdefghij") for _ in range(rnd.randrange(3, 12)))
    return (f'var s{i % 1000} = "{w}" + "{w[::-1]}" + "x";',
            f's{i % 1000} = "{w}" .. "{w[::-1]}" .. "x"',
            f's{i % 1000} = "{w}" "{w[::-1]}" "x"')


def comments(rnd, i, declared):
    if i % 20 == 0:
        return (f"var c{i % 100} = {i};", f"c{i % 100} = {i}", f"c{i % 100} = {i}")
    text = " ".join(rnd.choice(["the", "value", "of", "x", "is", "kept", "here", "for", "later"])
                    for _ in range(rnd.randrange(6, 16)))
    return (f"// {text}", f"-- {text}", f"# {text}")


def nesting(rnd, i, declared):
    depth = rnd.randrange(20, 150)
    expr = "(" * depth + "1" + " + 1)" * depth
    return (f"var n{i % 100} = {expr};", f"n{i % 100} = {expr}", f"n{i % 100} = {expr}")


def ones(rnd, i, declared):
    return "1;", "_ = 1", "1"


MIXES = {"arith": arith, "decimal": decimals, "print": prints, "string": strings, "comment": comments,
         "nesting": nesting, "ones": ones}


def generate(mix, size, seed):
    if mix == "chain":
        n = max(1, (size - 20) // 4)
        body = "1" + " + 1" * n
        return f"print {body};\n", f"print({body})\n", f"BEGIN {{ print {body} }}\n"
    if mix == "rights":
        # 1 + -1 - -1 ...: the walk that prints it remembers every operation
        n = max(1, (size - 20) // 5)
        body = "1" + "".join(" + -1" if k % 2 else " - -1" for k in range(n))
        return f"print {body};\n", f"print({body})\n", f"BEGIN {{ print {body} }}\n"
    rnd = random.Random(seed)
    make = MIXES[mix]
    declared = []
    vesk, lua, awk = [], [], []
    total = i = 0
    last = "0"
    while total < size:
        v, l, a = make(rnd, i, declared)
        if mix != "print" and i % PRINT_EVERY == 2:
            vesk.append(f"print {last};")
            lua.append(f"print({last})")
            awk.append(f"print {last}")
            total += len(vesk[-1]) + 1
        vesk.append(v)
        lua.append(l)
        awk.append(a)
        total += len(v) + 1
        i += 1
        if match := ASSIGNED.match(v):
            last = match.group(1)
    return ("\n".join(vesk) + "\n", "\n".join(lua) + "\n",
            "BEGIN {\n" + "\n".join(awk) + "\n}\n")


def write(mix, size, seed, prefix):
    for ext, text in zip(("vsk", "lua", "awk"), generate(mix, size, seed)):
        with open(f"{prefix}.{ext}", "w") as f:
            f.write(text)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mix", choices=[*MIXES, "chain", "rights"])
    p.add_argument("size", type=int)
    p.add_argument("out")
    p.add_argument("--seed", type=int, default=1)
    o = p.parse_args()
    write(o.mix, o.size, o.seed, o.out)


if __name__ == "__main__":
    main()
