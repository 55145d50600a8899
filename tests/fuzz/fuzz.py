#!/usr/bin/env python3
"""Seeded fuzzing of orvex's readers.

Every run must end in an orderly way within its time limit: no signal, no
sanitizer report and an exit status of the documented set (0, 1, 2, 255; an
SQL3 run also its own statuses of the translation). What a mutated input
makes orvex print is not compared; every large input has its expectation.

Targets:
  program    mutates a program file of a random end-to-end case and runs the
             case's arguments on it (sometimes with one more option)
  frontends  the same for hypothesis, observation, planning and SQL3 files
  large      generated large or deep inputs, one per table entry: a valid one
             must end with status 0, nothing on standard error and the
             expected size of output; an invalid one with its status and
             its exact standard error

Each run i of a target draws from its own generator, seeded by (seed,
target, i), so any run can be repeated alone with --only i. A run that fails
keeps its folder under --keep and prints the command to repeat it. A run
that passes its time limit fails like any other. Every run has a memory
limit; one that exhausts it is counted, not failed, since a mutated range
can make a program legitimately huge: "Error: memory exhausted." in the
Release build, the allocator's own report under the sanitizers. A report of
a single allocation beyond the limit counts so only when its size is one an
input can ask for: most such sizes overflowed or went below zero.

  fuzz.py --orvex build/orvex --target program --seed 1 --count 300
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "..", "e2e", "cases")

FRONTEND_SUFFIXES = (".hyp", ".obs", ".plan", ".sql")
STATUSES = {0, 1, 2, 255}
# The SQL3 translation ends with a status per kind of error.
SQL_STATUSES = {3, 4, 8, 9}
SANITIZER_REPORT = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")
# The sanitizer allocator's own end when the memory limit is reached.
SANITIZER_OUT_OF_MEMORY = re.compile(r"AddressSanitizer: (out of memory|rss-limit-exceeded|hard rss limit exhausted)")
SANITIZER_TOO_BIG = re.compile(r"requested allocation size 0x([0-9a-f]+) .*exceeds maximum supported size of "
                               r"0x([0-9a-f]+)")
# Memory for one run: the address space in the Release build; under the
# sanitizers, which reserve terabytes of address space, the largest single
# allocation and the resident size (shadow memory included).
MEMORY_LIMIT_MB = 2048
SANITIZER_RSS_LIMIT_MB = 4096
# Integers are 32 bits, so no count reaches 2^32 and no table of an input
# holds more than 2^40 bytes (the sanitizer allocator's own maximum). A
# larger request is a size that overflowed or went below zero.
LARGEST_ASKED_ALLOCATION = 1 << 40
# Seconds for one run in the Release build, and four times as many under the
# sanitizers (about three times slower, more on a loaded machine). A large
# input that takes linear time ends in a few seconds, one whose cost grows
# with the square of its size takes minutes.
RUN_TIMEOUT_S = 20
SANITIZER_SLOWDOWN = 4

TOKENS = {
    "program": [":-", "<-", " v ", "|", "not ", ".", ",", "(", ")", "#count{", "#sum{", "#min{", "#max{",
                "#times{", "}", "{", ":", ";", "[", "]", "?", "#int", "#succ", "#prec", "#mod", "#absdiff",
                "#maxint=", "#const ", "#exists", "#import(", "#export(", "X", "Y", "Z", "_", "\"", "%",
                "\n", "=", "==", "<", ">", "<=", ">=", "!=", "<>", "+", "*", "/", "-", "~", ":~", "!",
                "$x", "0", "1", "7", "123456789", "1234567890", "1..3", "f(", "a", "p(X)", "\r", "\t",
                "\x00", "\xff", "::", "[1:2]", " :- not "],
    ".hyp": ["not ", ".", ",", "(", ")", "[", "]", "[5]", "\"", "%", "\n", "a", "b(1)", "12_34", "1234567890",
             "\r", "@", "NoT "],
    ".plan": ["fluents:", "actions:", "always:", "initially:", "goal:", "executable ", "nonexecutable ",
              "caused ", "inertial ", "noninertial ", "total ", "if ", "after ", "requires ", "costs ",
              "forbidden ", "default ", "?", "(", ")", ",", ".", "(2)", "not ", "-", "false", "true",
              "X", "T", "[", "]", "\n", "%", ":", "#int", "$t", "f", "a(X)"],
    ".sql": ["SELECT ", "FROM ", "WHERE ", " AND ", " OR ", " UNION ", "WITH ", "RECURSIVE ", " AS ", "EXISTS ",
             " NOT ", "DATALOG SCHEMA ", ";", "=", "'x'", "'", "(", ")", ",", "--", "\n", "*", ".", "a",
             "emp", "name", "1.5", "-3", "<>", "ALL ", "DISTINCT ", "UNLESS "],
}
TOKENS[".obs"] = TOKENS[".hyp"]
EXTRA_OPTIONS = ["-instantiate", "-n=1", "-stats", "--print-idb", "--depgraph", "-OH-", "-N=5", "-wf", "-det"]


def case_folders():
    out = []
    for sub in sorted(os.listdir(CASES)):
        for name in sorted(os.listdir(os.path.join(CASES, sub))):
            d = os.path.join(CASES, sub, name)
            # The cases that limit memory or redirect the output test that
            # themselves.
            if os.path.exists(os.path.join(d, "memory_limit")) or os.path.exists(os.path.join(d, "stdout_mode")):
                continue
            with open(os.path.join(d, "args")) as f:
                args = f.readline().split()
            files = [a for a in args if not a.startswith("-") and os.path.isfile(os.path.join(d, a))]
            out.append((d, args, files))
    return out


def mutate(text, tokens, rng):
    data = bytearray(text)
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(6)
        n = len(data)
        at = rng.randint(0, n)
        if kind == 0 and n:
            del data[at:at + rng.randint(1, 16)]
        elif kind == 1 and n:
            start = rng.randrange(n)
            data[at:at] = data[start:start + rng.randint(1, 32)]
        elif kind == 2:
            data[at:at] = rng.choice(tokens).encode("latin-1")
        elif kind == 3 and n:
            data[rng.randrange(n)] = rng.randrange(256)
        elif kind == 4 and n:
            data = data[:at]
        else:
            data[at:at] = rng.choice(tokens).encode("latin-1") * rng.randint(2, 64)
    return bytes(data)


def mutation_run(target, rng, folders, work):
    if target == "program":
        choices = [(d, a, [f for f in fs if not f.endswith(FRONTEND_SUFFIXES)]) for d, a, fs in folders]
    else:
        choices = [(d, a, [f for f in fs if f.endswith(FRONTEND_SUFFIXES)]) for d, a, fs in folders]
    choices = [c for c in choices if c[2]]
    folder, args, files = rng.choice(choices)
    shutil.copytree(folder, work, dirs_exist_ok=True)
    name = rng.choice(files)
    suffix = os.path.splitext(name)[1]
    with open(os.path.join(work, name), "rb") as f:
        text = f.read()
    with open(os.path.join(work, name), "wb") as f:
        f.write(mutate(text, TOKENS.get(suffix, TOKENS["program"]), rng))
    args = list(args)
    if target == "program" and rng.random() < 0.3:
        args.insert(0, rng.choice(EXTRA_OPTIONS))
    stdin = os.path.join(work, "stdin")
    return args, stdin if os.path.exists(stdin) else None


# Large and deep inputs: (name, file name, arguments, generator of the text,
# expectation). Sizes are those users meet; each run takes at most a few
# seconds under the sanitizers, and minutes when its cost grows with the
# square of its size.
def valid(size):
    """Status 0, nothing on standard error, SIZE bytes of output (a range
    where the answer set found first may be any of several)."""
    return ("valid", size if isinstance(size, range) else range(size, size + 1))


def invalid(status, stderr):
    """STATUS and exactly the text STDERR on standard error."""
    return ("invalid", status, stderr)


def answer_set(atoms):
    return "{" + ", ".join(atoms) + "}\n"


def parse_errors(*lines):
    return "".join(line + ".\n" for line in lines) + "Aborting due to parser errors.\n"


def chain(n):
    return "p0(1).\n" + "".join(f"p{i}(X) :- p{i - 1}(X).\n" for i in range(1, n))


def nested(depth, inner):
    return "f(" * depth + inner + ")" * depth


def ground_body(n):
    return (f"n(0..{n - 1}).\nc(X) v d(X) :- n(X).\nz :- " + ", ".join(f"c({i})" for i in range(n)) + ", " +
            ", ".join(f"c({i})" for i in range(0, n, 2)) + ".\n")


def ground_body_listing(n):
    return ("\n% EDB facts:\n" + "".join(f"n({i}).\n" for i in range(n)) +
            "% Residual ground instantiation of the program:\n" +
            "".join(f"c({i}) v d({i}).\n" for i in range(n)) +
            "z :- " + ", ".join(f"c({i})" for i in range(n)) + ".\n\n\n")


TOO_DEEP = parse_errors("in.dl: line 1: Term is nested too deeply (at most 10000 levels)")
STRAY = "\x01\xff@&"
# The instantiation listing after its two banner lines (build and compiler).
INSTANTIATION_HEADER = 2

LARGE = [
    ("facts", "in.dl", ["-silent"], lambda: "".join(f"p({i},a{i % 97}).\n" for i in range(200000)),
     lambda: valid(len(answer_set(f"p({i},a{i % 97})" for i in range(200000))))),
    ("chain", "in.dl", ["-silent"], lambda: chain(100000),
     lambda: valid(len(answer_set(f"p{i}(1)" for i in range(100000))))),
    # The search on one long disjunction still grows with the square of its
    # length (100,000 atoms take minutes); grounding and the head-cycle test
    # take the full length.
    ("disjunction", "in.dl", ["-silent", "-n=1"], lambda: " v ".join(f"a{i}" for i in range(3000)) + ".\n",
     lambda: valid(range(len("{a0}\n"), len("{a2999}\n") + 1))),
    ("disjunction_det", "in.dl", ["-silent", "-det"],
     lambda: " v ".join(f"a{i}" for i in range(100000)) + ".\n", lambda: valid(len("{}\n"))),
    # The first choice of every level makes a(X) true.
    ("choice_points", "in.dl", ["-silent", "-n=1", "-OH-"], lambda: "n(1..30000). a(X) v b(X) :- n(X).\n",
     lambda: valid(len(answer_set([f"n({i})" for i in range(1, 30001)] + [f"a({i})" for i in range(1, 30001)])))),
    ("long_name", "in.dl", ["-silent"], lambda: "p" * 1000000 + ".\n", lambda: valid(len("{" + "p" * 1000000 + "}\n"))),
    # The message is cut to the scanner's buffer of 1024 bytes.
    ("long_number", "in.dl", ["-silent"], lambda: "p(" + "9" * 100000 + ").\n",
     lambda: invalid(1, parse_errors("in.dl: line 1: numeric constant " + "9" * (1023 - len("numeric constant ")),
                                     "in.dl: line 1: syntax error"))),
    ("long_string", "in.dl", ["-silent"], lambda: "p(\"" + "ab\n" * 100000 + "\").\n",
     lambda: valid(len("{p(\"" + "ab\n" * 100000 + "\")}\n"))),
    ("unterminated_string", "in.dl", ["-silent"], lambda: "p(\"" + "x" * 100000,
     lambda: invalid(1, parse_errors("in.dl: line 1: syntax error (\")", "in.dl: line 1: syntax error"))),
    # The scanner refuses every byte; the parser reports the first refusal.
    ("stray_bytes", "in.dl", ["-silent"], lambda: STRAY * 50000,
     lambda: invalid(1, parse_errors(*([f"in.dl: line 1: syntax error ({STRAY[0]})", "in.dl: line 1: syntax error"] +
                                       [f"in.dl: line 1: syntax error ({c})" for c in (STRAY * 50000)[1:]])))),
    ("long_body", "in.dl", ["-silent"],
     lambda: "q(1).\np :- " + ", ".join(f"q({1 + i % 3})" for i in range(5000)) + ".\n",
     lambda: valid(len("{q(1)}\n"))),
    # A ground body that names each atom up to twice: repeats are dropped
    # in one pass, not by a search per literal.
    ("ground_body", "in.dl", ["-silent", "-instantiate"], lambda: ground_body(300000),
     lambda: valid(len(ground_body_listing(300000)))),
    ("many_variables", "in.dl", ["-silent"],
     lambda: "p(" + ",".join(f"X{i}" for i in range(200)) + ") :- " +
     ", ".join(f"q(X{i})" for i in range(200)) + ".\n",
     lambda: invalid(1, parse_errors("in.dl: line 1: Rule contains too many variables"))),
    ("nested_terms", "in.dl", ["-silent"], lambda: "p(" + nested(100000, "a") + ").\n", lambda: invalid(1, TOO_DEEP)),
    ("nested_minus", "in.dl", ["-silent"], lambda: "p(" + "-" * 100000 + "1).\n", lambda: invalid(1, TOO_DEEP)),
    ("nested_terms_legal", "in.dl", ["-silent", "-instantiate"],
     lambda: "q(a).\np(" + nested(9999, "X") + ") :- q(X).\n",
     lambda: valid(len("\n% EDB facts:\nq(a).\n% Facts derived to be true in every answer set:\n"
                       "p(" + nested(9999, "a") + ").\n\n\n\n"))),
    ("errors_everywhere", "in.dl", ["-silent"], lambda: "p(. :- q.\n" * 20000,
     lambda: invalid(1, parse_errors(*(f"in.dl: line {i}: syntax error" for i in range(1, 20001))))),
    ("program_on_stdin", None, ["-silent", "--"], lambda: "".join(f"e({i},{i + 1}).\n" for i in range(50000)),
     lambda: valid(len(answer_set(f"e({i},{i + 1})" for i in range(50000))))),
    ("hypotheses", "h.hyp", ["-silent", "-FD", "t.dl", "h.hyp"],
     lambda: "".join(f"h{i}(x).\n" for i in range(20000)) + "h(.\n",
     lambda: invalid(1, parse_errors("h.hyp: line 20001: syntax error"))),
    ("observations", "o.obs", ["-silent", "-FD", "t.dl", "o.obs"],
     lambda: "".join(f"not o{i}.\n" for i in range(20000)) + "o[.\n",
     lambda: invalid(1, parse_errors("o.obs: line 20001: syntax error"))),
    # Only a7 is executable: the one plan.
    ("plan_actions", "p.plan", ["-silent", "-FPc", "p.plan"],
     lambda: "fluents: f.\nactions: " + " ".join(f"a{i}." for i in range(3000)) +
     "\ninitially: -f.\nalways: caused f after a7.\n" +
     "".join(f"nonexecutable a{i}.\n" for i in range(3000) if i != 7) + "goal: f? (1)\n",
     lambda: valid(len("STATE 0: -f\nACTIONS: a7\nSTATE 1: f\nPLAN: a7\n"))),
    # emp(ann, ann) is the one row whose name is its department.
    ("sql_conditions", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA emp(name, dept);\nSELECT name FROM emp WHERE " +
     " AND ".join("dept = name" for _ in range(80000)) + ";\n", lambda: valid(len("ann\t\t\n"))),
    # Each block intersects with the result of those before it.
    ("sql_intersect", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA emp(name, dept);\n" + " INTERSECT ".join("SELECT name FROM emp" for _ in range(60000)) +
     ";\n", lambda: valid(len("bob\t\t\nann\t\t\n"))),
    ("sql_nesting", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA emp(name, dept);\n" + "(" * 100000 + "SELECT name FROM emp" + ")" * 100000 + ";\n",
     lambda: invalid(1, parse_errors("q.sql: line 2: memory exhausted"))),
    # The list of relations recurses to the right: about five parser states
    # a relation, 10,000 at most.
    ("sql_schema", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA " + ", ".join(f"r{i}(a, b)" for i in range(1500)) + ";\nSELECT a FROM r1;\n",
     lambda: valid(len("x\t\t\n"))),
    ("sql_schema_too_long", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA " + ", ".join(f"r{i}(a, b)" for i in range(5000)) + ";\nSELECT a FROM r1;\n",
     lambda: invalid(1, parse_errors("q.sql: line 1: memory exhausted"))),
]
LARGE_THEORY = "o :- a.\nemp(bob, sales).\nemp(ann, ann).\nr1(x, y).\n"


def large_run(i, work):
    name, file_name, args, make = LARGE[i % len(LARGE)][:4]
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "t.dl"), "w") as f:
        f.write(LARGE_THEORY)
    text = make().encode("latin-1")
    if file_name is None:
        with open(os.path.join(work, "stdin"), "wb") as f:
            f.write(text)
        return name, list(args), os.path.join(work, "stdin")
    with open(os.path.join(work, file_name), "wb") as f:
        f.write(text)
    # A program file is given last unless the arguments name it already.
    return name, list(args) + ([] if file_name in args else [file_name]), None


def limit_memory():
    import resource
    limit = MEMORY_LIMIT_MB << 20
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def sanitizer_environment():
    env = dict(os.environ)
    limits = f"max_allocation_size_mb={MEMORY_LIMIT_MB}:hard_rss_limit_mb={SANITIZER_RSS_LIMIT_MB}"
    env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"] + ":" + limits if env.get("ASAN_OPTIONS") else limits
    return env


def sanitizer_outcome(err):
    """The outcome of a sanitizer report in ERR: "memory" when the limit
    given to the run was reached, "failed" with the report otherwise."""
    if "runtime error:" not in err:
        if SANITIZER_OUT_OF_MEMORY.search(err):
            return "memory", None
        too_big = SANITIZER_TOO_BIG.search(err)
        if too_big:
            size, limit = int(too_big.group(1), 16), int(too_big.group(2), 16)
            if limit == MEMORY_LIMIT_MB << 20 and size <= LARGEST_ASKED_ALLOCATION:
                return "memory", None
    return "failed", "sanitizer report:\n" + err[-3000:]


def run(orvex, args, work, stdin, sanitized, expected=None):
    outcome, detail = run_within_limits(orvex, args, work, stdin, sanitized, expected)
    if outcome == "memory" and expected:
        # The large inputs are sized to stay far below the limit.
        return "failed", "memory exhausted"
    return outcome, detail


def run_within_limits(orvex, args, work, stdin, sanitized, expected):
    timeout = RUN_TIMEOUT_S * (SANITIZER_SLOWDOWN if sanitized else 1)
    out_name = os.path.join(work, "orvex.out") if expected else os.devnull
    with open(stdin or os.devnull, "rb") as input_stream, open(out_name, "wb") as out:
        try:
            p = subprocess.run([orvex] + args, cwd=work, stdin=input_stream, stdout=out, stderr=subprocess.PIPE,
                               timeout=timeout, env=sanitizer_environment() if sanitized else None,
                               preexec_fn=None if sanitized else limit_memory)
        except subprocess.TimeoutExpired:
            return "failed", f"no end within {timeout}s"
    err = p.stderr.decode("latin-1")
    if p.returncode < 0:
        return "failed", f"ended by signal {-p.returncode}:\n" + err[-2000:]
    if SANITIZER_REPORT.search(err):
        return sanitizer_outcome(err)
    allowed = STATUSES | (SQL_STATUSES if "-FS" in args else set())
    if p.returncode not in allowed:
        return "failed", f"exit status {p.returncode}:\n" + err[-2000:]
    if p.returncode == 2 and err == "Error: memory exhausted.\n":
        return "memory", None
    if expected is None:
        return "ok", None
    if expected[0] == "invalid":
        _, status, text = expected
        if p.returncode != status:
            return "failed", f"exit status {p.returncode}, not {status}:\n" + err[-2000:]
        if err != text:
            at = next((k for k, (a, b) in enumerate(zip(err, text)) if a != b), min(len(err), len(text)))
            return "failed", (f"standard error differs from byte {at} on: {err[at:at + 300]!r}, "
                              f"not {text[at:at + 300]!r}")
        return "ok", None
    if p.returncode != 0:
        return "failed", f"exit status {p.returncode}, not 0:\n" + err[-2000:]
    if err:
        return "failed", "standard error not empty:\n" + err[-2000:]
    with open(out_name, "rb") as f:
        output = f.read()
    if "-instantiate" in args:
        output = b"".join(output.splitlines(keepends=True)[INSTANTIATION_HEADER:])
    sizes = expected[1]
    if len(output) not in sizes:
        want = sizes[0] if len(sizes) == 1 else f"{sizes[0]} to {sizes[-1]}"
        return "failed", f"{len(output)} bytes of output, not {want}: {output[:200]!r}"
    return "ok", None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orvex", required=True)
    ap.add_argument("--target", choices=("program", "frontends", "large"), required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, help="runs (default 100; large: every entry once)")
    ap.add_argument("--only", type=int, help="repeat run number ONLY alone")
    ap.add_argument("--keep", default=os.path.join(tempfile.gettempdir(), "orvex-fuzz-failures"),
                    help="folder for the inputs of failed runs")
    opts = ap.parse_args()
    orvex = os.path.abspath(opts.orvex)
    sanitized = os.environ.get("ORVEX_FUZZ_SANITIZED") == "1"
    folders = case_folders()
    count = opts.count if opts.count is not None else (len(LARGE) if opts.target == "large" else 100)
    runs = [opts.only] if opts.only is not None else range(count)
    counts = {"ok": 0, "memory": 0, "failed": 0}
    start = time.monotonic()
    slowest = (0.0, None, None)
    for i in runs:
        rng = random.Random(f"{opts.seed}:{opts.target}:{i}")
        work = tempfile.mkdtemp(prefix="orvex-fuzz-")
        try:
            expected = None
            if opts.target == "large":
                label, args, stdin = large_run(i, work)
                expected = LARGE[i % len(LARGE)][4]()
            else:
                args, stdin = mutation_run(opts.target, rng, folders, work)
                label = "mutation"
            began = time.monotonic()
            outcome, detail = run(orvex, args, work, stdin, sanitized, expected)
            slowest = max(slowest, (time.monotonic() - began, i, label), key=lambda s: s[0])
            counts[outcome] += 1
            if outcome == "failed":
                kept = os.path.join(opts.keep, f"{opts.target}-{opts.seed}-{i}")
                shutil.rmtree(kept, ignore_errors=True)
                shutil.copytree(work, kept)
                print(f"FAIL run {i} ({label}): {detail}")
                print(f"     input: (cd {kept} && {orvex} {' '.join(args)}{' < stdin' if stdin else ''})")
                print(f"     repeat: {sys.argv[0]} --orvex {opts.orvex} --target {opts.target} "
                      f"--seed {opts.seed} --only {i}", flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"fuzz {opts.target} seed {opts.seed}: {counts['ok']} ok, {counts['failed']} failed, "
          f"{counts['memory']} out of memory, {time.monotonic() - start:.1f}s "
          f"(slowest: run {slowest[1]} ({slowest[2]}), {slowest[0]:.1f}s)")
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
