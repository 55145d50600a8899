#!/usr/bin/env python3
"""Differential test: random small programs run through orvex and clingo.

For every generated program the answer sets printed by orvex must be exactly
the answer sets clingo enumerates (with weak constraints: exactly the optimal
ones, each with its cost; with a query: the brave and cautious verdicts).
The first program on which the two disagree is shrunk (rules, constraints and
facts are dropped while the disagreement stays) and printed in both
languages together with what each system answered.

  difftest.py --orvex build/orvex --preset disjunctive --count 300 --seed 1
  difftest.py --orvex build/orvex --features disj,neg --seed 7 --only 42

Exit status: 0 all agree, 1 a disagreement, 2 a usage or set-up error.
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import progen  # noqa: E402
import querygen  # noqa: E402

PRESETS = {
    "normal": {"neg", "constraints", "cmp"},
    "disjunctive": {"disj", "neg", "constraints"},
    "strong-negation": {"strongneg", "neg", "disj", "constraints"},
    "positive-loops": {"posrec", "neg", "constraints", "cmp"},
    "head-cycles": {"disj", "posrec", "neg"},
    "weak": {"weak", "disj", "neg", "constraints", "strongneg"},
    "aggregates": {"aggr", "minmax", "neg", "disj", "constraints"},
    # aggregates over positive loops and head cycles, over tuples, in three
    # layers: elements that stay open until the leaf of the search
    "aggregate-loops": {"aggr", "minmax", "aggtuple", "agglayers", "posrec", "disj", "neg", "constraints"},
    "queries": {"query", "disj", "neg", "strongneg", "constraints"},
    "all": {"disj", "neg", "strongneg", "constraints", "posrec", "cmp", "weak", "aggr", "minmax"},
    # products over weights that are often 0, beside #count and #sum; half
    # of the programs with weak constraints
    "times": {"aggr", "times", "neg", "disj", "constraints", "posrec", "weak"},
}

MAX_ANSWER_SETS = 200      # larger programs are skipped, not compared
RUN_TIMEOUT = 30           # seconds per run of either system
RUN_OPTIONS = []           # --options: given to every orvex run


class SetupError(Exception):
    pass


# ------------------------------------------------------------------ helpers

def split_top(text):
    """Splits "a, b(1,2), c" at the commas outside parentheses and quotes."""
    parts, depth, quote, cur = [], 0, False, []
    for ch in text:
        if quote:
            cur.append(ch)
            if ch == '"':
                quote = False
            continue
        if ch == '"':
            quote = True
        elif ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append("".join(cur))
            cur = []
            continue
        cur.append(ch)
    if cur or parts:
        parts.append("".join(cur))
    return parts


def norm_atom(text):
    out, quote = [], False
    for ch in text:
        if ch == '"':
            quote = not quote
        if not quote and ch in " \t":
            continue
        out.append(ch)
    return "".join(out)


def show_set(model):
    return "{" + ", ".join(sorted(model)) + "}"


def show_cost(cost):
    if not cost:
        return "<0>"
    return "<" + ",".join("[%s:%d]" % (progen._weight_text(cost[l]), l)
                          for l in sorted(cost)) + ">"


COST_ENTRY = re.compile(r"\[(\d+)(?:\.(\d{3}))?:(\d+)\]")


def parse_cost(text):
    if text == "<0>":
        return {}
    if not (text.startswith("<") and text.endswith(">")):
        return None
    inner = text[1:-1]
    cost = {}
    pos = 0
    for m in COST_ENTRY.finditer(inner):
        if m.start() != pos:
            return None
        pos = m.end() + 1  # the "," between entries
        w = int(m.group(1)) * 1000 + (int(m.group(2)) if m.group(2) else 0)
        if w:
            cost[int(m.group(3))] = w
    if pos != len(inner) + 1:
        return None
    return cost


def parse_orvex_models(stdout):
    """Returns (models, problems): models as [(frozenset, prefix, cost)]."""
    models, problems = [], []
    if stdout and not stdout.endswith("\n"):
        problems.append("standard output does not end with a line end")
    lines = stdout.split("\n") if stdout else []
    if stdout.endswith("\n"):
        lines.pop()
    for line in lines:
        prefix = ""
        for p in ("Best model: ", "Current model [maybe not optimal]: "):
            if line.startswith(p):
                prefix, line = p, line[len(p):]
        if line.startswith("{") and line.endswith("}"):
            atoms = [norm_atom(a) for a in split_top(line[1:-1])]
            models.append([frozenset(a for a in atoms if a), prefix, None])
        elif prefix:
            problems.append("line after %r is no answer set: %r" % (prefix, line))
        elif line.startswith("Cost ([Weight:Level]): "):
            cost = parse_cost(line[len("Cost ([Weight:Level]): "):])
            if cost is None:
                problems.append("cannot read cost line %r" % line)
            elif not models or models[-1][2] is not None:
                problems.append("cost line without an answer set before it: %r" % line)
            else:
                models[-1][2] = cost
        else:
            problems.append("unexpected line %r" % line)
    return [tuple(m) for m in models], problems


# ------------------------------------------------------------------ running

class Runner:
    def __init__(self, orvex, clingo, workdir):
        self.orvex = orvex
        self.clingo = clingo
        self.workdir = workdir

    def write(self, name, text):
        path = os.path.join(self.workdir, name)
        with open(path, "w") as f:
            f.write(text)
        return name

    def run_orvex(self, args):
        try:
            r = subprocess.run([self.orvex] + RUN_OPTIONS + args, cwd=self.workdir, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None
        return (r.returncode, r.stdout.decode("utf-8", "replace"),
                r.stderr.decode("utf-8", "replace"))

    def run_clingo(self, name, extra):
        # Without its equivalence preprocessing, which in clingo 5.4.1 can
        # report non-minimal models of programs with head cycles or miss the
        # optimum of weak constraints; projected on the atoms it prints, as
        # it otherwise prints an answer set again for each assignment of
        # atoms of its own that it does not show.
        cmd = [self.clingo, "--outf=2", "-W", "none", "--eq=0", "--project"] + extra + [name]
        try:
            r = subprocess.run(cmd, cwd=self.workdir, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise SetupError("clingo did not finish within %ds" % RUN_TIMEOUT)
        if r.returncode not in (0, 10, 20, 30) and not r.stdout:
            raise SetupError("clingo failed (status %d): %s" % (r.returncode, r.stderr.decode()))
        try:
            data = json.loads(r.stdout.decode())
        except ValueError:
            raise SetupError("clingo wrote no JSON: " + r.stdout.decode()[:500]
                             + r.stderr.decode()[:500])
        if data.get("Result") == "UNKNOWN" or "Call" not in data:
            raise SetupError("clingo could not solve the program: " + r.stderr.decode()[:500])
        return data

    def clingo_models(self, name):
        """All answer sets, weak constraints ignored; None when too many."""
        data = self.run_clingo(name, ["-n", str(MAX_ANSWER_SETS + 1), "--opt-mode=ignore"])
        wit = data["Call"][-1].get("Witnesses", [])
        if len(wit) > MAX_ANSWER_SETS:
            return None
        return [frozenset(norm_atom(a) for a in w["Value"]) for w in wit]

    def clingo_optimal(self, name):
        data = self.run_clingo(name, ["-n", "0", "--opt-mode=optN"])
        wit = data["Call"][-1].get("Witnesses", [])
        if not wit:
            return set()
        best = data["Models"].get("Costs")
        return {frozenset(norm_atom(a) for a in w["Value"]) for w in wit if w.get("Costs") == best}


class Failure(Exception):
    def __init__(self, reason, details):
        super().__init__(reason)
        self.reason = reason
        self.details = details


def describe_run(args, res):
    if res is None:
        return "$ orvex %s\n(no end within %d s)\n" % (" ".join(RUN_OPTIONS + args), RUN_TIMEOUT)
    status, out, err = res
    text = "$ orvex %s\nexit status %d\n" % (" ".join(RUN_OPTIONS + args), status)
    text += "--- stdout:\n" + (out if out else "(empty)\n")
    if err:
        text += "--- stderr:\n" + err
    return text


def compare_sets(expected, got):
    lines = []
    missing = sorted(show_set(m) for m in set(expected) - set(got))
    extra = sorted(show_set(m) for m in set(got) - set(expected))
    if missing:
        lines.append("answer sets orvex did not print:")
        lines += ["  " + m for m in missing]
    if extra:
        lines.append("answer sets orvex printed that are none:")
        lines += ["  " + m for m in extra]
    return lines


def check_run(args, res, expect_ok=True):
    if res is None:
        raise Failure("orvex did not end within %d s" % RUN_TIMEOUT, describe_run(args, res))
    status, out, err = res
    if expect_ok and (status != 0 or err):
        raise Failure("orvex ended with status %d%s" % (status, " and wrote to stderr" if err else ""),
                      describe_run(args, res))
    return out


def check_program(p, runner, index, expected_cache=None):
    """Raises Failure on a disagreement; returns False when skipped."""
    lp = runner.write("prog.lp", progen.to_clingo(p))
    expected = runner.clingo_models(lp)
    if expected is None:
        return False
    if len(set(expected)) != len(expected):
        raise SetupError("clingo printed an answer set twice")
    has_weak = bool(p.weaks)

    if has_weak:
        costs = {m: progen.weak_cost(p, m) for m in expected}
        best = None
        for m in expected:
            if best is None or progen.cost_less(costs[m], best):
                best = costs[m]
        want = {m for m in expected if costs[m] == best}
        oracle = runner.clingo_optimal(lp)
        if oracle != want:
            raise SetupError("the harness's costs disagree with clingo's optimum on\n"
                             + progen.to_clingo(p))
    else:
        want = set(expected)

    dl = runner.write("prog.dl", progen.to_orvex(p))
    runs = [(["-silent", dl], None)]
    if index % 3 == 0:
        runs.append((["-silent", "-n=1", dl], 1))
    for args, limit in runs:
        res = runner.run_orvex(args)
        out = check_run(args, res)
        models, problems = parse_orvex_models(out)
        details = describe_run(args, res)
        if problems:
            raise Failure("orvex printed something that is no answer set", details + "\n".join(problems) + "\n")
        got = [m for m, _, _ in models]
        if len(set(got)) != len(got):
            raise Failure("orvex printed an answer set twice", details)
        if limit is not None:
            if len(got) != min(limit, len(want)) or not set(got) <= want:
                raise Failure("with -n=%d orvex printed %d answer set(s), expected %d of these:\n%s"
                              % (limit, len(got), min(limit, len(want)),
                                 "\n".join("  " + show_set(m) for m in sorted(want, key=sorted))),
                              details + "\n".join(compare_sets(want, got)) + "\n")
        elif set(got) != want:
            raise Failure("answer sets differ (%d expected, %d printed)" % (len(want), len(got)),
                          details + "\n".join(compare_sets(want, got)) + "\n")
        for m, prefix, cost in models:
            if has_weak:
                if prefix != "Best model: ":
                    raise Failure("answer set %s printed without \"Best model: \"" % show_set(m), details)
                if cost is None:
                    raise Failure("answer set %s printed without its cost line" % show_set(m), details)
                if cost != costs[m]:
                    raise Failure("answer set %s: cost %s printed, %s expected"
                                  % (show_set(m), show_cost(cost), show_cost(costs[m])), details)
            elif prefix or cost is not None:
                raise Failure("answer set %s printed with a prefix or a cost line" % show_set(m), details)

    if p.query:
        check_query(p, runner, expected)
    return True


VERDICT = re.compile(r"^(.*) is (bravely|cautiously) (true|false)\.$")


def check_query(p, runner, expected):
    dlq = runner.write("query.dl", progen.to_orvex(p) + progen.orvex_query(p))
    holding = [m for m in expected if progen.query_holds(p, m)]
    brave = bool(holding)
    cautious = len(holding) == len(expected)
    qtext = ", ".join(("not " if naf else "") + a.text() for a, naf in p.query)
    for mode, word, truth in (("-brave", "bravely", brave), ("-cautious", "cautiously", cautious)):
        args = ["-silent", mode, dlq]
        res = runner.run_orvex(args)
        out = check_run(args, res)
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        details = describe_run(args, res)
        m = VERDICT.match(lines[0]) if len(lines) == 1 else None
        if not m or m.group(2) != word:
            raise Failure("%s: expected exactly one line '... is %s %s.'"
                          % (mode, word, "true" if truth else "false"), details)
        if (m.group(3) == "true") != truth:
            raise Failure("%s: the query %s is %s %s (answer sets: %d, satisfying it: %d)"
                          % (mode, qtext, word, "true" if truth else "false",
                             len(expected), len(holding)), details)
    # a plain run keeps the answer sets in which the ground query holds
    args = ["-silent", dlq]
    res = runner.run_orvex(args)
    out = check_run(args, res)
    models, problems = parse_orvex_models(out)
    details = describe_run(args, res)
    if problems:
        raise Failure("orvex printed something that is no answer set", details + "\n".join(problems) + "\n")
    got = [m for m, _, _ in models]
    if set(got) != set(holding) or len(set(got)) != len(got):
        raise Failure("with the query %s? the answer sets that satisfy it must be printed" % qtext,
                      details + "\n".join(compare_sets(holding, got)) + "\n")


# ------------------------------------------------------------------ query programs

# Every option that decides whether Magic Sets or subsumption runs; the
# answers must not depend on them.
QUERY_OPTION_SETS = ([], ["-ODMS-"], ["-ODMS"], ["-ODMS+"], ["-OMS"], ["-OS"])
# What the rewriting may say on standard error about itself.
NOTICE = re.compile(r"^(Warning: .*|The correctness of Magic Sets is only guaranteed for super-coherent programs\.)$")


def check_notices(args, res):
    if res is None:
        raise Failure("orvex did not end within %d s" % RUN_TIMEOUT, describe_run(args, res))
    status, out, err = res
    if status != 0 or any(not NOTICE.match(line) for line in err.splitlines()):
        raise Failure("orvex ended with status %d%s" % (status, " and wrote an error" if err else ""),
                      describe_run(args, res))
    return out


def check_query_program(p, runner, modes=("-brave", "-cautious")):
    """Verdicts (ground query) or answer tuples (non-ground query) under
    the reasoning modes and every option set, against clingo's answer
    sets. Raises Failure; returns False when skipped."""
    text = querygen.program_text(p)
    lp = runner.write("prog.lp", text)
    expected = runner.clingo_models(lp)
    if expected is None:
        return False
    dlq = runner.write("query.dl", text + querygen.query_text(p))
    qtext = ", ".join(querygen._lit_text(l) for l in p.query)
    answers = [querygen.query_answers(p, m) for m in expected]
    if not p.ground:
        # the ground literals of a non-ground query become constraints:
        # only the answer sets where they hold are looked at
        kept = [(m, a) for m, a in zip(expected, answers) if querygen.ground_literals_hold(p, m)]
        expected, answers = [m for m, _ in kept], [a for _, a in kept]
    for options in QUERY_OPTION_SETS:
        for mode in modes:
            args = ["-silent", mode] + options + [dlq]
            res = runner.run_orvex(args)
            out = check_notices(args, res)
            details = describe_run(args, res)
            lines = out.splitlines()
            if p.ground:
                if mode == "-brave":
                    truth = any(answers)
                    want = "%s is bravely %s." % (qtext, "true" if truth else "false")
                else:
                    truth = all(answers)
                    want = "%s is cautiously %s." % (qtext, "true" if truth else "false")
                if lines != [want]:
                    raise Failure("expected %r (answer sets: %d, satisfying the query: %d)"
                                  % (want, len(expected), sum(1 for a in answers if a)), details)
                continue
            if not expected:
                if lines != ["No stable model found."]:
                    raise Failure("expected \"No stable model found.\" (no answer set)", details)
                continue
            if mode == "-brave":
                tuples = set().union(*answers)
            else:
                tuples = set.intersection(*answers)
            # tuples with a functional term are not printed
            want = {", ".join(str(v) for v in t) for t in tuples
                    if not any(isinstance(v, tuple) for v in t)}
            if set(lines) != want or len(set(lines)) != len(lines):
                missing = sorted(want - set(lines))
                extra = sorted(set(lines) - want)
                raise Failure("%s answers differ: missing %s, extra %s" % (mode, missing, extra), details)
    return True


def shrink_query_program(p, runner, modes, budget=300):
    import copy

    def fails(q):
        try:
            check_query_program(q, runner, modes)
            return None
        except Failure as f:
            return f
        except SetupError:
            return None

    failure = fails(p)
    if failure is None:
        return p, None
    changed = True
    while changed and budget > 0:
        changed = False
        variants = []
        for i in range(len(p.rules)):
            q = copy.copy(p)
            q.rules = p.rules[:i] + p.rules[i + 1:]
            variants.append(q)
        for i in range(len(p.facts)):
            q = copy.copy(p)
            q.facts = p.facts[:i] + p.facts[i + 1:]
            variants.append(q)
        for i, r in enumerate(p.rules):
            for j in range(len(r.body)):
                body = r.body[:j] + r.body[j + 1:]
                if body and querygen.rule_is_safe(r.head, body):
                    q = copy.copy(p)
                    q.rules = p.rules[:i] + [querygen.Rule(r.head, body)] + p.rules[i + 1:]
                    variants.append(q)
        for q in variants:
            budget -= 1
            if budget <= 0:
                break
            f = fails(q)
            if f is not None:
                p, failure, changed = q, f, True
                break
    return p, failure


def run_query_programs(a, runner):
    checked = skipped = 0
    indices = [a.only] if a.only is not None else range(3 * a.count)
    for i in indices:
        if a.only is None and checked >= a.count:
            break
        p = querygen.generate(random.Random("magic-queries/%d/%d" % (a.seed, i)))
        # brave and cautious reasoning take turns, which halves the runs
        modes = (("-brave",), ("-cautious",))[i % 2]
        try:
            if check_query_program(p, runner, modes):
                checked += 1
            else:
                skipped += 1
        except SetupError as e:
            print("difftest: set-up error on program %d: %s" % (i, e), file=sys.stderr)
            return 2
        except Failure:
            small, failure = shrunk_failure(
                p, a.no_shrink, lambda q: shrink_query_program(q, runner, modes),
                lambda q: check_query_program(q, runner, modes))
            print("FAIL differential magic-queries, program %d: %s" % (i, failure.reason))
            print("reproduce: python3 %s --orvex %s --preset magic-queries --seed %d --only %d"
                  % (os.path.abspath(__file__), a.orvex, a.seed, i))
            print("----- program (clingo reads the same text without the query)")
            sys.stdout.write(querygen.program_text(small) + querygen.query_text(small))
            print("----- what orvex did")
            sys.stdout.write(failure.details)
            return 1
    print("differential magic-queries (seed %d): %d programs agree, %d skipped (more than %d answer sets)"
          % (a.seed, checked, skipped, MAX_ANSWER_SETS))
    if a.only is None and checked < a.count:
        print("difftest: only %d of %d programs could be compared" % (checked, a.count), file=sys.stderr)
        return 2
    return 0


# ------------------------------------------------------------------ shrinking

def _variants(p):
    """Programs with one part less, largest parts first."""
    import copy
    for field in ("rules", "constraints", "weaks", "disj_facts", "facts"):
        items = getattr(p, field)
        for i in range(len(items)):
            if field == "facts" and items[i].pred == progen.DOMAIN_PRED:
                continue
            q = copy.copy(p)
            setattr(q, field, items[:i] + items[i + 1:])
            yield q
    for i, r in enumerate(p.rules):
        for j in range(len(r.body)):
            body = r.body[:j] + r.body[j + 1:]
            if not _safe(r.head, body):
                continue
            q = copy.copy(p)
            q.rules = p.rules[:i] + [progen.Rule(r.head, body)] + p.rules[i + 1:]
            yield q
        if len(r.head) > 1:
            for j in range(len(r.head)):
                head = r.head[:j] + r.head[j + 1:]
                if not _safe(head, r.body):
                    continue
                q = copy.copy(p)
                q.rules = p.rules[:i] + [progen.Rule(head, r.body)] + p.rules[i + 1:]
                yield q


def _safe(head, body):
    bound = set()
    for l in body:
        if l.kind == "atom" and not l.naf:
            bound.update(l.atom.variables())
    need = [v for a in head for v in a.variables()]
    for l in body:
        if l.kind == "atom" and l.naf or l.kind == "cmp":
            need += l.outer_variables()
        elif l.kind == "agg":
            # a variable of an element that is bound outside must stay bound
            pass
    return all(v in bound for v in need)


def shrink(p, runner, index, budget=300):
    """Drops parts while orvex and clingo still disagree."""
    best, failure = p, None
    try:
        check_program(p, runner, index)
    except Failure as f:
        failure = f
    if failure is None:
        return p, None
    changed = True
    while changed and budget > 0:
        changed = False
        for q in _variants(best):
            budget -= 1
            if budget <= 0:
                break
            try:
                if not check_program(q, runner, index):
                    continue
            except Failure as f:
                best, failure, changed = q, f, True
                break
            except SetupError:
                continue
        # the loop restarts over the smaller program
    return best, failure


# ------------------------------------------------------------------ main

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orvex", required=True, help="the orvex binary")
    ap.add_argument("--clingo", default=shutil.which("clingo") or "/usr/bin/clingo")
    ap.add_argument("--preset", choices=sorted(PRESETS) + ["magic-queries"],
                    help="a named feature set; magic-queries: query programs under the Magic Sets options")
    ap.add_argument("--features", help="comma-separated features: " + ",".join(progen.ALL_FEATURES))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--options", default="",
                    help="orvex options put before every run's own, e.g. \"-OH- --nocomplpt\"")
    ap.add_argument("--count", type=int, default=200, help="programs to compare")
    ap.add_argument("--only", type=int, help="check only the program with this index")
    ap.add_argument("--no-shrink", action="store_true", help="print the failing program as generated")
    ap.add_argument("--keep", help="copy the failing programs (prog.dl, prog.lp) into this folder")
    ap.add_argument("--print", action="store_true", help="print the programs of --only and exit")
    a = ap.parse_args()

    RUN_OPTIONS[:] = a.options.split()
    if a.preset and a.features:
        ap.error("give --preset or --features, not both")
    if a.preset == "magic-queries":
        if a.print:
            p = querygen.generate(random.Random("magic-queries/%d/%d" % (a.seed, a.only or 0)))
            sys.stdout.write(querygen.program_text(p) + querygen.query_text(p))
            return 0
        orvex = os.path.abspath(a.orvex)
        if not (os.path.isfile(orvex) and os.access(orvex, os.X_OK)):
            print("difftest: orvex binary %s is missing" % orvex, file=sys.stderr)
            return 2
        workdir = tempfile.mkdtemp(prefix="orvex-diff-")
        try:
            return run_query_programs(a, Runner(orvex, a.clingo, workdir))
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
    if a.preset:
        features, label = PRESETS[a.preset], a.preset
    elif a.features:
        features = {f for f in a.features.split(",") if f}
        label = ",".join(sorted(features))
    else:
        features, label = PRESETS["all"], "all"
    unknown = features - set(progen.ALL_FEATURES)
    if unknown:
        ap.error("unknown features: " + ",".join(sorted(unknown)))

    def program(i):
        return progen.generate(random.Random("%s/%d/%d" % (label, a.seed, i)), features)

    if a.print:
        p = program(a.only or 0)
        sys.stdout.write("% orvex\n" + progen.to_orvex(p) + (progen.orvex_query(p) if p.query else ""))
        sys.stdout.write("% clingo\n" + progen.to_clingo(p))
        return 0

    orvex = os.path.abspath(a.orvex)
    if not (os.path.isfile(orvex) and os.access(orvex, os.X_OK)):
        print("difftest: orvex binary %s is missing" % orvex, file=sys.stderr)
        return 2
    if not os.access(a.clingo, os.X_OK):
        print("difftest: clingo (%s) is missing; install the package gringo" % a.clingo, file=sys.stderr)
        return 2

    workdir = tempfile.mkdtemp(prefix="orvex-diff-")
    runner = Runner(orvex, a.clingo, workdir)
    indices = [a.only] if a.only is not None else None
    checked = skipped = 0
    i = 0
    try:
        while True:
            if indices is not None:
                if not indices:
                    break
                i = indices.pop()
            elif checked >= a.count or i >= 3 * a.count:
                break
            p = program(i)
            try:
                if check_program(p, runner, i):
                    checked += 1
                else:
                    skipped += 1
            except Failure:
                return report_failure(a, label, i, p, runner)
            except SetupError as e:
                print("difftest: set-up error on program %d: %s" % (i, e), file=sys.stderr)
                return 2
            i += 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("differential %s%s (seed %d): %d programs agree, %d skipped (more than %d answer sets)"
          % (label, " " + " ".join(RUN_OPTIONS) if RUN_OPTIONS else "", a.seed, checked, skipped,
             MAX_ANSWER_SETS))
    if indices is None and checked < a.count:
        print("difftest: only %d of %d programs could be compared" % (checked, a.count), file=sys.stderr)
        return 2
    return 0


def shrunk_failure(p, no_shrink, shrink_fn, check_fn):
    """The smallest failing program found and its failure; checked once more
    when shrinking was off or did not keep the failure."""
    small, failure = (p, None) if no_shrink else shrink_fn(p)
    if failure is None:
        try:
            check_fn(small)
        except Failure as f:
            failure = f
    if failure is None:  # not reproducible (a crash that comes and goes?)
        failure = Failure("the disagreement did not repeat", "")
    return small, failure


def report_failure(a, label, i, p, runner):
    small, failure = shrunk_failure(p, a.no_shrink, lambda q: shrink(q, runner, i),
                                    lambda q: check_program(q, runner, i))
    sel = "--preset %s" % a.preset if a.preset else "--features %s" % label
    print("FAIL differential %s, program %d: %s" % (label, i, failure.reason))
    opts = " '--options=%s'" % a.options if RUN_OPTIONS else ""
    print("reproduce: python3 %s --orvex %s %s%s --seed %d --only %d"
          % (os.path.abspath(__file__), a.orvex, sel, opts, a.seed, i))
    if small is not p:
        print("(shrunk from the generated program, keeping any disagreement; --no-shrink shows that one)")
    print("----- orvex program (prog.dl)")
    sys.stdout.write(progen.to_orvex(small))
    if small.query:
        print("----- query (query.dl is prog.dl followed by it)")
        sys.stdout.write(progen.orvex_query(small))
    print("----- clingo program (prog.lp)")
    sys.stdout.write(progen.to_clingo(small))
    print("----- what orvex did")
    sys.stdout.write(failure.details)
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
        for name in ("prog.dl", "prog.lp", "query.dl"):
            src = os.path.join(runner.workdir, name)
            if os.path.exists(src):
                shutil.copy(src, os.path.join(a.keep, name))
        # the files of the last run may belong to a shrinking step
        with open(os.path.join(a.keep, "prog.dl"), "w") as f:
            f.write(progen.to_orvex(small))
        with open(os.path.join(a.keep, "prog.lp"), "w") as f:
            f.write(progen.to_clingo(small))
        print("----- kept in %s" % a.keep)
    return 1


if __name__ == "__main__":
    sys.exit(main())
