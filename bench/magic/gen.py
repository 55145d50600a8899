#!/usr/bin/env python3
"""Inputs of the Magic Sets benchmark: reachability over 100,000 edges.

The graph is 2,000 disjoint chains of 50 edges (nodes numbered so that
chain c holds c*51 .. c*51+50) with the edges of every chain shuffled into
one list (fixed seed). The whole transitive closure has about 2.5 million
atoms; a query with a bound first argument needs one chain.

  gen.py OUT_DIR [CHAINS [LENGTH]]

writes for both recursion directions (right: path(X,Y) :- edge(X,Z),
path(Z,Y); left: path(X,Y) :- path(X,Z), edge(Z,Y)) the orvex input with
the non-ground query path(0,Y)? (NAME.dl) and clingo's program with the
same query as a rule (NAME.lp).
"""
import os
import random
import sys

out = sys.argv[1]
chains = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
length = int(sys.argv[3]) if len(sys.argv) > 3 else 50
os.makedirs(out, exist_ok=True)
edges = []
for c in range(chains):
    base = c * (length + 1)
    edges += [(base + i, base + i + 1) for i in range(length)]
random.Random(14).shuffle(edges)
facts = "".join("edge(%d,%d).\n" % e for e in edges)
rules = {
    "right": "path(X,Y) :- edge(X,Y).\npath(X,Y) :- edge(X,Z), path(Z,Y).\n",
    "left": "path(X,Y) :- edge(X,Y).\npath(X,Y) :- path(X,Z), edge(Z,Y).\n",
}
for name, text in rules.items():
    with open(os.path.join(out, name + ".dl"), "w") as f:
        f.write(facts + text + "path(0,Y)?\n")
    with open(os.path.join(out, name + ".lp"), "w") as f:
        f.write(facts + text + "answer(Y) :- path(0,Y).\n#show answer/1.\n")
