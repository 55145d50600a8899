#!/usr/bin/env python3
"""Grounding benchmark inputs (fixed seeds, so runs are comparable).

Usage: gen.py KIND SIZE [output file]   (standard output without a file)

KIND:
  chain     transitive closure over a chain of SIZE nodes
  random    transitive closure over a random graph of SIZE nodes, 2*SIZE edges
  colour    3-colouring of a random graph of SIZE nodes, 3*SIZE edges
  hamilton  Hamiltonian cycle on a random graph of SIZE nodes, 4*SIZE edges
  queens    N-queens with N = SIZE
  guarded   recursion guarded by a derived unary predicate (the shape Magic
            Sets produces): a chain of SIZE edges from m_0 among other
            edges (100,000 in all, at most 50*SIZE of them others), and
            reach/2 from the nodes the guard holds
  ground    a ground program of SIZE rules (propositional grounder)

The programs are written in the syntax both systems read (disjunction
with "|", built-ins in infix form).
"""
import random
import sys


def chain(n):
    out = [f"e({i},{i + 1})." for i in range(1, n)]
    out.append("tc(X,Y) :- e(X,Y).")
    out.append("tc(X,Y) :- tc(X,Z), e(Z,Y).")
    return out


def random_graph(n):
    rng = random.Random(n)
    out = [f"e({rng.randrange(n)},{rng.randrange(n)})." for _ in range(2 * n)]
    out.append("tc(X,Y) :- e(X,Y).")
    out.append("tc(X,Y) :- e(X,Z), tc(Z,Y).")
    return out


def colour(n):
    rng = random.Random(n)
    out = [f"node({i})." for i in range(n)]
    out += [f"edge({rng.randrange(n)},{rng.randrange(n)})." for _ in range(3 * n)]
    out += ["col(red).", "col(green).", "col(blue)."]
    out.append("colour(X,red) | colour(X,green) | colour(X,blue) :- node(X).")
    out.append(":- edge(X,Y), colour(X,C), colour(Y,C).")
    return out


def hamilton(n):
    rng = random.Random(n)
    out = [f"node({i})." for i in range(n)]
    edges = set()
    for i in range(n):
        edges.add((i, (i + 1) % n))
    while len(edges) < 4 * n:
        edges.add((rng.randrange(n), rng.randrange(n)))
    out += [f"edge({a},{b})." for a, b in sorted(edges)]
    out.append("start(0).")
    out.append("in(X,Y) | out(X,Y) :- edge(X,Y).")
    out.append(":- in(X,Y), in(X,Z), Y != Z.")
    out.append(":- in(X,Y), in(Z,Y), X != Z.")
    out.append("reached(X) :- start(X).")
    out.append("reached(Y) :- reached(X), in(X,Y).")
    out.append(":- node(X), not reached(X).")
    return out


def queens(n):
    out = [f"num({i})." for i in range(1, n + 1)]
    out.append("q(X,Y) | nq(X,Y) :- num(X), num(Y).")
    out.append(":- q(X,Y), q(X,Z), Y < Z.")
    out.append(":- q(X,Y), q(Z,Y), X < Z.")
    out.append(":- q(X1,Y1), q(X2,Y2), X1 < X2, D1 = X2 - X1, Y1 < Y2, D1 = Y2 - Y1.")
    out.append(":- q(X1,Y1), q(X2,Y2), X1 < X2, D1 = X2 - X1, Y2 < Y1, D1 = Y1 - Y2.")
    out.append("row(X) :- q(X,Y).")
    out.append(":- num(X), not row(X).")
    return out


def guarded(n):
    rng = random.Random(n)
    out = [f"edge(m_{i},m_{i + 1})." for i in range(n)]
    # The other edges lie among nodes that m never reaches.
    nodes = min(20000, 10 * n)
    count = min(50 * n, max(0, 100000 - n))
    out += [f"edge(n_{rng.randrange(nodes)},n_{rng.randrange(nodes)})." for _ in range(count)]
    out.append("m(m_0).")
    out.append("m(Y) :- m(X), edge(X,Y).")
    out.append("reach(X,Y) :- m(X), edge(X,Y).")
    out.append("reach(X,Y) :- m(X), edge(X,Z), reach(Z,Y).")
    return out


def ground(n):
    rng = random.Random(n)
    atoms = max(10, n // 4)
    out = []
    for i in range(n):
        h = rng.randrange(atoms)
        body = [f"a{rng.randrange(atoms)}" for _ in range(2)]
        neg = f"not a{rng.randrange(atoms)}"
        if i % 3 == 0:
            out.append(f"a{h} | a{rng.randrange(atoms)} :- {body[0]}, {neg}.")
        else:
            out.append(f"a{h} :- {body[0]}, {body[1]}, {neg}.")
    return out


KINDS = {"chain": chain, "random": random_graph, "colour": colour, "hamilton": hamilton, "queens": queens,
         "guarded": guarded, "ground": ground}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        sys.exit(2)
    lines = KINDS[sys.argv[1]](int(sys.argv[2]))
    out = open(sys.argv[3], "w") if len(sys.argv) > 3 else sys.stdout
    out.write("\n".join(lines) + "\n")
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
