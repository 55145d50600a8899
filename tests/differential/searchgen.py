"""Mid-size search programs for samebuild.py: what the small random programs
of progen.py seldom reach, a search of hundreds of choice points whose
lookaheads fail inside passes kept from one level to the next.

generate(rng) gives (program text, options): a 3-colouring of a random
graph near the colourable density, plain, with at most one colour per node
by "#count", with a cap on one colour, or with a weak constraint on it; a
Hamiltonian cycle (positive recursion, so the unfounded-set check); or
N-queens with aggregates as users write it. The options bound the number
of answer sets, so that a run stays within seconds.
"""

FAMILIES = ("colouring", "colour-count", "colour-cap", "colour-weak", "hamilton", "queens")


def colouring(rng, family):
    # Run to the optimum, a weak constraint needs a smaller graph.
    n = rng.randint(15, 60 if family == "colour-weak" else 160)
    density = rng.uniform(1.6, 2.6)
    lines = ["node(1..%d)." % n]
    for _ in range(int(density * n)):
        a, b = rng.randint(1, n), rng.randint(1, n)
        if a != b:
            lines.append("edge(%d,%d)." % (a, b))
    lines.append("col(X,r) v col(X,g) v col(X,b) :- node(X).")
    lines.append(":- edge(X,Y), col(X,C), col(Y,C).")
    if family == "colour-count":
        lines.append(":- node(X), #count{C : col(X,C)} > 1.")
    elif family == "colour-cap":
        lines.append(":- #count{X : col(X,r)} > %d." % (n // 3 + rng.randint(0, 3)))
    elif family == "colour-weak":
        lines.append(":~ col(X,r). [1:1]")
    return lines


def hamilton(rng):
    n = rng.randint(6, 16)
    density = rng.uniform(2.0, 4.0)
    edges = set()
    for _ in range(int(density * n)):
        a, b = rng.randint(1, n), rng.randint(1, n)
        if a != b:
            edges.add((a, b))
    lines = ["node(1..%d)." % n] + ["edge(%d,%d)." % e for e in sorted(edges)]
    lines += [
        "in(X,Y) v out(X,Y) :- edge(X,Y).",
        ":- in(X,Y), in(X,Z), Y != Z.",
        ":- in(X,Y), in(Z,Y), X != Z.",
        "start(1).",
        "reached(X) :- start(X).",
        "reached(Y) :- reached(X), in(X,Y).",
        ":- node(X), not reached(X).",
    ]
    return lines


def queens(rng):
    n = rng.randint(5, 9)
    return [
        "#maxint = %d." % (2 * n + 2),
        "n(1..%d)." % n,
        "q(X,Y) v nq(X,Y) :- n(X), n(Y).",
        ":- n(X), not #count{Y : q(X,Y)} = 1.",
        ":- n(Y), not #count{X : q(X,Y)} = 1.",
        "s(X,Y,Z) :- n(X), n(Y), Z = X + Y.",
        ":- n(Z), #count{X,Y : q(X,Y), s(X,Y,Z)} > 1.",
    ]


def generate(rng):
    family = rng.choice(FAMILIES)
    if family == "hamilton":
        lines = hamilton(rng)
    elif family == "queens":
        lines = queens(rng)
    else:
        lines = colouring(rng, family)
    if family == "colour-weak":
        # To the optimum, or its first few answer sets.
        options = rng.choice([[], ["-stats++"], ["-n=3"]])
    else:
        options = rng.choice([["-n=1"], ["-n=5"], ["-n=30"], ["-stats++", "-n=3"], ["-stats++", "-n=1"]])
    return "\n".join(lines) + "\n", options
