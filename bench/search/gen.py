#!/usr/bin/env python3
"""Instances of the search benchmark, in this system's syntax (.dl) and in
clingo's (.lp), from fixed seeds so that runs are comparable.

    gen.py OUTDIR
"""
import os
import random
import sys


def write(out, name, facts, dl_rules, lp_rules):
    with open(os.path.join(out, name + ".dl"), "w") as f:
        f.write(facts + dl_rules)
    with open(os.path.join(out, name + ".lp"), "w") as f:
        f.write(facts + lp_rules)


def colouring(out, n, ratio, seed):
    rng = random.Random(seed)
    edges = set()
    while len(edges) < int(n * ratio):
        a, b = rng.randrange(n), rng.randrange(n)
        if a != b:
            edges.add((min(a, b), max(a, b)))
    facts = "".join("node(%d).\n" % i for i in range(n))
    facts += "".join("edge(%d,%d).\n" % e for e in sorted(edges))
    check = ":- edge(X,Y), col(X,C), col(Y,C).\n"
    write(out, "col-%d-s%d" % (n, seed), facts,
          "col(X,r) v col(X,g) v col(X,b) :- node(X).\n" + check,
          "col(X,r) ; col(X,g) ; col(X,b) :- node(X).\n" + check)


def hamiltonian(out, n, degree, seed):
    rng = random.Random(seed)
    edges = set()
    # A hidden cycle keeps the instance satisfiable; the other arcs are random.
    order = list(range(n))
    rng.shuffle(order)
    for i in range(n):
        edges.add((order[i], order[(i + 1) % n]))
    while len(edges) < n * degree:
        a, b = rng.randrange(n), rng.randrange(n)
        if a != b:
            edges.add((a, b))
    facts = "".join("node(%d).\n" % i for i in range(n)) + "start(0).\n"
    facts += "".join("arc(%d,%d).\n" % e for e in sorted(edges))
    rules = (":- in(X,Y), in(X,Z), Y < Z.\n"
             ":- in(X,Y), in(Z,Y), X < Z.\n"
             "reached(Y) :- start(X), in(X,Y).\n"
             "reached(Y) :- reached(X), in(X,Y).\n"
             ":- node(X), not reached(X).\n")
    write(out, "ham-%d-s%d" % (n, seed), facts,
          "in(X,Y) v out(X,Y) :- arc(X,Y).\n" + rules,
          "in(X,Y) ; out(X,Y) :- arc(X,Y).\n" + rules)


def queens(out, n):
    facts = "".join("r(%d).\n" % i for i in range(1, n + 1))
    rules = (":- q(X,Y), q(X,Y1), Y < Y1.\n"
             ":- q(X,Y), q(X1,Y), X < X1.\n"
             "hasq(X) :- q(X,Y).\n"
             ":- r(X), not hasq(X).\n")
    write(out, "queens-%d" % n, facts,
          "q(X,Y) v nq(X,Y) :- r(X), r(Y).\n" + rules +
          ":- q(X1,Y1), q(X2,Y2), X1 < X2, #absdiff(X1,X2,D), #absdiff(Y1,Y2,D).\n",
          "q(X,Y) ; nq(X,Y) :- r(X), r(Y).\n" + rules +
          ":- q(X1,Y1), q(X2,Y2), X1 < X2, |X1-X2| = |Y1-Y2|.\n")


def disjunctive(out, n):
    # Three-way disjunctions linked by rules: many answer sets.
    facts = "".join("d(%d).\n" % i for i in range(1, n + 1))
    facts += "".join("next(%d,%d).\n" % (i, i + 1) for i in range(1, n))
    rules = ("s(X) :- p(X), next(X,Y), q(Y).\n"
             ":- r(X), next(X,Y), r(Y).\n")
    write(out, "disj-%d" % n, facts,
          "p(X) v q(X) v r(X) :- d(X).\n" + rules,
          "p(X) ; q(X) ; r(X) :- d(X).\n" + rules)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for n, seed in ((200, 1), (300, 2), (400, 3)):
        colouring(out, n, 2.3, seed)
    colouring(out, 40, 2.3, 4)
    for n, seed in ((30, 1), (60, 2)):
        hamiltonian(out, n, 3, seed)
    hamiltonian(out, 12, 3, 3)
    for n in (8, 10, 18, 20, 24):
        queens(out, n)
    for n in (10, 11):
        disjunctive(out, n)


if __name__ == "__main__":
    main()
