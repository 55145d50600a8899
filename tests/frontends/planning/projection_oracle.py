#!/usr/bin/env python3
"""Secure plans with and without projection rewriting.

Projection rewriting replaces a literal with variables that the rest of a
rule does not need by an atom of a new predicate. The secure check must see
through such atoms to the fluent or action and the time they stand for, so
every planning problem has the same secure plans with projection rewriting
("-ORp-" turns it off) as without. Random small problems in K from a fixed
seed (laws over a fluent and an action with a variable, forbidden states,
initial states, goals of one or two steps) run under "-FPsec -n=0" with
both check methods, with and without "-ORp-"; the sorted outputs and exit
statuses must agree.

    projection_oracle.py --orvex build/orvex [--count 300] [--seed 1]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

LAWS = [
    "forbidden g(Y).", "forbidden g(Y), p.", "forbidden g(Y), not q.", "caused false after c(Y).",
    "caused false if g(Y) after p.", "caused false if p after c(Y).", "caused false if q after c(Y), p.",
    "caused g(X) if p after c(X).", "caused g(b) if p after a.", "caused p after a.", "caused q if not p.",
    "caused q after c(X).", "caused -p after c(X).", "inertial p.", "inertial q.", "inertial g(X).",
    "executable a.", "executable c(X).", "executable c(X) if p.", "nonexecutable a if q.",
    "nonexecutable c(X) if g(X).", "forbidden p, q.", "total p.", "caused false if g(X), g(Y), X != Y.",
]
INITIALLY = ["total p.", "total q.", "p.", "q.", "-p.", "forbidden g(Y).", "forbidden q.", "total g(X)."]
GOALS = ["p", "not p", "q", "not q", "g(a)", "not g(b)", "p, q", "not p, not q"]
BACKGROUND = "o(a). o(b).\n"


def problem(rng):
    laws = rng.sample(LAWS, rng.randint(2, 8))
    initially = rng.sample(INITIALLY, rng.randint(0, 2))
    text = "fluents: p. q. g(X) requires o(X).\nactions: a. c(X) requires o(X).\nalways:\n "
    text += "\n ".join(laws) + "\n"
    if initially:
        text += "initially:\n " + "\n ".join(initially) + "\n"
    return text + "goal: %s? (%d)\n" % (rng.choice(GOALS), rng.randint(1, 2))


def run(orvex, folder, options):
    r = subprocess.run([orvex, "-silent", "-FPsec", "-n=0"] + options + ["bk.dl", "p.plan"],
                       cwd=folder, capture_output=True, text=True, timeout=60)
    return r.returncode, sorted(r.stdout.splitlines()), r.stderr


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orvex", required=True)
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    orvex = os.path.abspath(a.orvex)
    rng = random.Random(a.seed)
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "bk.dl"), "w") as f:
            f.write(BACKGROUND)
        for i in range(a.count):
            text = problem(rng)
            with open(os.path.join(folder, "p.plan"), "w") as f:
                f.write(text)
            for check in ("-FPcheck=1", "-FPcheck=2"):
                projected = run(orvex, folder, [check])
                plain = run(orvex, folder, [check, "-ORp-"])
                if projected != plain:
                    print("problem %d differs under %s with and without -ORp-:\n%s" % (i, check, text))
                    print("with projection:    %r\nwithout projection: %r" % (projected, plain))
                    return 1
    print("projection_oracle: %d problems, secure plans the same with and without projection" % a.count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
