#!/usr/bin/env python3
"""Inputs of the checker benchmarks (fixed seeds, so runs are comparable).

  gen.py companies N OUT   strategic companies over N companies: 2N products,
                           each made by up to four companies; N/2 companies
                           are controlled, each by up to four others.
  gen.py cnf N OUT         minimal models of a random 3-CNF over N atoms
                           (ratio 4.2), as a positive disjunctive program:
                           positive literals form the head, negative ones
                           the body.
Writes OUT in the syntax given by the suffix: ".dl" (heads joined by " v ")
or ".lp" (joined by " ; ").
"""
import random
import sys


def companies(n, rng):
    names = ["c%d" % i for i in range(n)]
    lines = []
    for p in range(2 * n):
        makers = rng.sample(names, rng.randint(1, 4))
        makers += [makers[-1]] * (4 - len(makers))
        lines.append("produced_by(p%d,%s)." % (p, ",".join(makers)))
    for w in rng.sample(names, n // 2):
        owners = rng.sample([c for c in names if c != w], rng.randint(1, 4))
        owners += [owners[-1]] * (4 - len(owners))
        lines.append("controlled_by(%s,%s)." % (w, ",".join(owners)))
    rules = [
        "strat(X) {v} strat(Y) {v} strat(Z) {v} strat(W) :- produced_by(P,X,Y,Z,W).",
        "strat(W) :- controlled_by(W,X,Y,Z,V), strat(X), strat(Y), strat(Z), strat(V).",
    ]
    return rules, lines


def cnf(n, rng):
    rules = []
    for _ in range(int(4.2 * n)):
        atoms = rng.sample(range(n), 3)
        pos = ["x%d" % a for a in atoms if rng.random() < 0.5]
        neg = ["x%d" % a for a in atoms if "x%d" % a not in pos]
        head = " {v} ".join(pos)
        body = ", ".join(neg)
        if head and body:
            rules.append("%s :- %s." % (head, body))
        elif head:
            rules.append("%s." % head)
        else:
            rules.append(":- %s." % body)
    return rules, []


def main():
    kind, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rng = random.Random(1000 * n + (1 if kind == "companies" else 2))
    rules, facts = {"companies": companies, "cnf": cnf}[kind](n, rng)
    sep = " ; " if out.endswith(".lp") else " v "
    with open(out, "w") as f:
        for r in rules:
            f.write(r.replace("{v}", sep.strip()).replace(" %s " % sep.strip(), sep) + "\n")
        for l in facts:
            f.write(l + "\n")


if __name__ == "__main__":
    main()
