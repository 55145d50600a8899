#!/usr/bin/env python3
"""Reiter's diagnoses against a brute force over the subsets of hypotheses.

A set D of the hypotheses is a diagnosis when the theory, the observations,
ab(c) for every c in D and the falsity of every other hypothesis have an
answer set; clingo (--eq=0) decides that for each subset on its own. Random
small theories (default negation of "ab" only, true negation, constraints,
an EDB predicate with a non-ground rule over it, observations of ordinary
and "ab" atoms) from a fixed seed run under "-FR", which must print exactly
the diagnoses, and "-FRmin", which must print exactly the subset-minimal
ones or refuse the theory (status 1, one line on standard error) when it
holds a construct that subset-minimal diagnosis does not take.

    reiter_oracle.py --orvex build/orvex [--clingo clingo] [--count 300] [--seed 1]
"""

import argparse
import itertools
import os
import random
import subprocess
import sys
import tempfile

COMPONENTS = ["c1", "c2", "c3", "c4", "c5"]
ATOMS = ["v0", "v1", "v2", "v3"]

# The refusals of "-FRmin", each with the test of the construct it names.
REFUSALS = {
    "ab_in_rule_body": '"ab" may not be used in the positive body for Reiter subset minimal diagnostic reasoning.',
    "negated_ab_depends": '"-ab" may not depend on "ab" for Reiter subset minimal diagnostic reasoning (-FRmin).',
    "ab_in_constraint": '"ab" may not be used in the positive body of a constraint with literals that depend on '
                        '"ab" for Reiter subset minimal diagnostic reasoning (-FRmin).',
}


class Instance:
    def __init__(self, rng):
        n = rng.randint(1, 4)
        self.components = COMPONENTS[:n]
        # Now and then a hypothesis that is no component.
        self.hypotheses = ["ab(%s)" % c for c in self.components]
        if rng.random() < 0.2:
            self.hypotheses.append("ab(c5)")
        rng.shuffle(self.hypotheses)
        self.facts = ["comp(%s)." % c for c in self.components]
        self.rules = []  # (head, [positive body], [negated ab atoms])
        self.general = rng.random() < 0.5
        derived = [a for a in ATOMS] + ["-" + a for a in ATOMS]
        if self.general:
            derived += ["ok(%s)" % c for c in self.components]
        for _ in range(rng.randint(1, 5)):
            head = rng.choice(ATOMS)
            if rng.random() < 0.4:
                head = "-" + head
            if rng.random() < 0.05:
                head = "-ab(%s)" % rng.choice(self.components)
            body = rng.sample(derived, rng.randint(0, 2))
            if rng.random() < 0.04:
                body.append("ab(%s)" % rng.choice(self.components))
            negated = ["ab(%s)" % c for c in rng.sample(self.components, rng.randint(0, min(2, n)))]
            self.rules.append((head, body, negated))
        self.constraints = []  # [(literal, negated)]
        for _ in range(rng.randint(0, 2)):
            pool = ([(a, False) for a in derived] + [("ab(%s)" % c, False) for c in self.components] +
                    [("ab(%s)" % c, True) for c in self.components] +
                    [("comp(%s)" % c, False) for c in self.components])
            body = rng.sample(pool, rng.randint(1, 3))
            # Constraints over abnormalities and fixed atoms alone, which
            # subset-minimal diagnosis takes.
            if rng.random() < 0.3:
                body = [("ab(%s)" % c, False) for c in rng.sample(self.components, rng.randint(1, n))]
                if rng.random() < 0.3:
                    body.append(("comp(%s)" % rng.choice(self.components), False))
            self.constraints.append(body)
        observed = ATOMS + (["ok(%s)" % c for c in self.components] if self.general else [])
        self.observations = []  # (atom, negated)
        for a in rng.sample(observed, rng.randint(1, 3)):
            self.observations.append((a, rng.random() < 0.4))
        if rng.random() < 0.15:
            self.observations.append((rng.choice(self.hypotheses), rng.random() < 0.5))

    def theory(self):
        lines = list(self.facts)
        if self.general:
            lines.append("ok(C) :- comp(C), not ab(C).")
        for head, body, negated in self.rules:
            literals = body + ["not " + a for a in negated]
            lines.append(head + (" :- " + ", ".join(literals) if literals else "") + ".")
        for body in self.constraints:
            lines.append(":- " + ", ".join(("not " if neg else "") + a for a, neg in body) + ".")
        return "\n".join(lines) + "\n"

    def refusals(self):
        """The refusals of "-FRmin" that the theory calls for."""
        def predicate(atom):
            return atom.split("(")[0]
        # The predicates that change with the abnormalities assumed.
        varying = {"ab", "ok"} if self.general else {"ab"}
        grown = True
        while grown:
            grown = False
            for head, body, negated in self.rules:
                if predicate(head) not in varying and (negated or any(predicate(a) in varying for a in body)):
                    varying.add(predicate(head))
                    grown = True
        found = set()
        for head, body, _ in self.rules:
            if any(a.startswith("ab(") for a in body):
                found.add("ab_in_rule_body")
        if "-ab" in varying:
            found.add("negated_ab_depends")
        for body in self.constraints:
            positive = any(predicate(a) == "ab" and not neg for a, neg in body)
            changing = any(predicate(a) in varying and not (predicate(a) == "ab" and not neg) for a, neg in body)
            if positive and changing:
                found.add("ab_in_constraint")
        return found

    def consistent(self, clingo, directory, diagnosis):
        lines = [self.theory()]
        for a, negated in self.observations:
            lines.append((":- %s." if negated else "%s.") % a)
        for h in self.hypotheses:
            lines.append(("%s." if h in diagnosis else ":- %s.") % h)
        path = os.path.join(directory, "check.lp")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([clingo, "--eq=0", "-n", "1", "-q", path], capture_output=True, text=True)
        # clingo's exit code: 10 an answer set found, 20 the search space
        # exhausted, 30 both.
        if run.returncode not in (10, 20, 30):
            raise RuntimeError("clingo failed on\n%s\n%s" % ("\n".join(lines), run.stderr))
        return run.returncode & 10 == 10

    def diagnoses(self, clingo, directory):
        found = []
        for size in range(len(self.hypotheses) + 1):
            for subset in itertools.combinations(self.hypotheses, size):
                if self.consistent(clingo, directory, set(subset)):
                    found.append(frozenset(subset))
        return found


def run_orvex(orvex, directory, instance, option):
    files = {"t.dl": instance.theory(), "h.hyp": "".join(h + ".\n" for h in instance.hypotheses),
             "o.obs": "".join(("not " if neg else "") + a + ".\n" for a, neg in instance.observations)}
    for name, text in files.items():
        with open(os.path.join(directory, name), "w") as f:
            f.write(text)
    run = subprocess.run([orvex, "-silent", option] + [os.path.join(directory, n) for n in files],
                         capture_output=True, text=True, timeout=60)
    printed = []
    for line in run.stdout.splitlines():
        if not line.startswith("Diagnosis:"):
            return run.returncode, None, run.stderr
        printed.append(frozenset(line.split()[1:]))
    return run.returncode, printed, run.stderr


def shown(diagnoses):
    return sorted(" ".join(sorted(d)) or "(empty)" for d in diagnoses)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--orvex", required=True)
    ap.add_argument("--clingo", default="clingo")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    orvex = os.path.abspath(args.orvex)
    rng = random.Random(args.seed)
    failures = refused = 0
    with tempfile.TemporaryDirectory() as directory:
        for number in range(args.count):
            instance = Instance(rng)
            every = instance.diagnoses(args.clingo, directory)
            minimal = [d for d in every if not any(e < d for e in every)]
            problems = []
            status, printed, stderr = run_orvex(orvex, directory, instance, "-FR")
            if status != 0 or printed is None or sorted(map(sorted, printed)) != sorted(map(sorted, every)):
                problems.append("-FR: status %d, printed %s, stderr %r; expected %s"
                                % (status, printed and shown(printed), stderr, shown(every)))
            status, printed, stderr = run_orvex(orvex, directory, instance, "-FRmin")
            expected_refusals = instance.refusals()
            if expected_refusals:
                refused += 1
                if status != 1 or printed != [] or stderr.rstrip("\n") not in [REFUSALS[r] for r in expected_refusals]:
                    problems.append("-FRmin: status %d, stderr %r; expected a refusal of %s"
                                    % (status, stderr, sorted(expected_refusals)))
            elif status != 0 or printed is None or sorted(map(sorted, printed)) != sorted(map(sorted, minimal)):
                problems.append("-FRmin: status %d, printed %s, stderr %r; expected %s"
                                % (status, printed and shown(printed), stderr, shown(minimal)))
            if problems:
                failures += 1
                print("MISMATCH in instance %d:\n--- t.dl\n%s--- h.hyp: %s\n--- o.obs: %s\n  %s"
                      % (number, instance.theory(), " ".join(instance.hypotheses),
                         " ".join(("not " if n else "") + a for a, n in instance.observations),
                         "\n  ".join(problems)))
    print("%d instances (%d refused under -FRmin), %d mismatches" % (args.count, refused, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
