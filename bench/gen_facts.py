#!/usr/bin/env python3
"""Writes a program of N ground facts (default 1,000,000, about 20 MB).

Usage: gen_facts.py [N] [output file]   (standard output without a file)

The facts mix three predicates, numbers and symbolic constants, so that
the scanner, the interning tables and the fact store all get exercised.
"""
import random
import sys


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    out = open(sys.argv[2], "w") if len(sys.argv) > 2 else sys.stdout
    rng = random.Random(1)
    lines = []
    for i in range(count):
        kind = i % 4
        if kind < 2:
            lines.append(f"edge({rng.randrange(200000)},{rng.randrange(200000)}).\n")
        elif kind == 2:
            lines.append(f"node(n{rng.randrange(100000)},{rng.randrange(1000)}).\n")
        else:
            lines.append(f"colour(c{rng.randrange(5000)}).\n")
        if len(lines) >= 65536:
            out.write("".join(lines))
            lines.clear()
    out.write("".join(lines))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
