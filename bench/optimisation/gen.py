#!/usr/bin/env python3
"""Optimisation benchmark inputs, in orvex's language (.dl) and clingo's (.lp).

vc-<n>: minimum-weight vertex cover of a random graph (2 edges per node,
weights 1-9), one level.
assign-<n>: n tasks on 3 machines; level 2 counts conflicting tasks on the
same machine (a random conflict graph, 2 conflicts per task), level 1 sums
the cost (1-9) of each task's machine.
Fixed seeds, so every run sees the same instances.
"""
import random
import sys
import os


def edges(rng, n, per_node):
    seen = set()
    while len(seen) < per_node * n:
        a, b = rng.randrange(n), rng.randrange(n)
        if a != b:
            seen.add((min(a, b), max(a, b)))
    return sorted(seen)


def vertex_cover(n, seed):
    rng = random.Random(seed)
    facts = ["node(%d). w(%d,%d)." % (i, i, rng.randint(1, 9)) for i in range(n)]
    facts += ["edge(%d,%d)." % e for e in edges(rng, n, 2)]
    common = "\n".join(facts) + "\n:- edge(X,Y), out(X), out(Y).\n"
    dl = common + "in(X) v out(X) :- node(X).\n:~ in(X), w(X,W). [W:1]\n"
    lp = common + "in(X) ; out(X) :- node(X).\n:~ in(X), w(X,W). [W@1,X]\n"
    return dl, lp


def assignment(n, seed):
    rng = random.Random(seed)
    facts = ["task(%d)." % t for t in range(n)]
    facts += ["cost(%d,%d,%d)." % (t, m, rng.randint(1, 9)) for t in range(n) for m in (1, 2, 3)]
    facts += ["conflict(%d,%d)." % e for e in edges(rng, n, 2)]
    common = "\n".join(facts) + "\n"
    dl = common + ("a(T,1) v a(T,2) v a(T,3) :- task(T).\n"
                   ":~ conflict(T,U), a(T,M), a(U,M). [1:2]\n"
                   ":~ a(T,M), cost(T,M,C). [C:1]\n")
    lp = common + ("a(T,1) ; a(T,2) ; a(T,3) :- task(T).\n"
                   ":~ conflict(T,U), a(T,M), a(U,M). [1@2,T,U,M]\n"
                   ":~ a(T,M), cost(T,M,C). [C@1,T,M]\n")
    return dl, lp


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sizes = [int(s) for s in os.environ.get("VC_SIZES", "20 40 60 70 80 90").split()]
    for i, n in enumerate(sizes):
        write(out, "vc-%03d" % n, *vertex_cover(n, 100 + i))
    sizes = [int(s) for s in os.environ.get("ASSIGN_SIZES", "16 20 24 28 32 36").split()]
    for i, n in enumerate(sizes):
        write(out, "assign-%03d" % n, *assignment(n, 200 + i))


def write(out, name, dl, lp):
    with open(os.path.join(out, name + ".dl"), "w") as f:
        f.write(dl)
    with open(os.path.join(out, name + ".lp"), "w") as f:
        f.write(lp)


if __name__ == "__main__":
    main()
