#!/usr/bin/env python3
"""Seeded fuzzing of orvex's readers.

Every run must end in an orderly way: no signal, no sanitizer report and an
exit status of the documented set (0, 1, 2, 255; an SQL3 run also its own
statuses of the translation). Whatever orvex prints is not compared.

Targets:
  program    mutates a program file of a random end-to-end case and runs the
             case's arguments on it (sometimes with one more option)
  frontends  the same for hypothesis, observation, planning and SQL3 files
  large      generated large or deep inputs, one per table entry (some with
             the status and the message they must end with)

Each run i of a target draws from its own generator, seeded by (seed,
target, i), so any run can be repeated alone with --only i. A run that fails
keeps its folder under --keep and prints the command to repeat it. A run
that times out or runs out of memory in the sanitizer build (whose allocator
reports that itself) is counted, not failed: a mutated range can make a
program legitimately huge.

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
# The sanitizer allocator's own end when memory runs out.
SANITIZER_OUT_OF_MEMORY = re.compile(r"out of memory|allocation-size-too-big|rss-limit-exceeded|"
                                     r"requested allocation size")
# Memory for one run in the Release build (the sanitizers cannot run under
# a limit on the address space).
MEMORY_LIMIT_BYTES = 2 << 30
RUN_TIMEOUT_S = 20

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


# Large and deep inputs: (name, file name, arguments, generator of the text
# [, expected status and the end of a line standard error must hold]). Sizes are those
# users meet; each run takes at most a few seconds under the sanitizers.
def chain(n):
    return "p0(1).\n" + "".join(f"p{i}(X) :- p{i - 1}(X).\n" for i in range(1, n))


TOO_DEEP = (1, "Term is nested too deeply (at most 10000 levels).")

LARGE = [
    ("facts", "in.dl", ["-silent"], lambda: "".join(f"p({i},a{i % 97}).\n" for i in range(200000))),
    ("chain", "in.dl", ["-silent"], lambda: chain(100000)),
    # The search on one long disjunction still grows with the square of its
    # length (100,000 atoms take minutes); grounding and the head-cycle test
    # take the full length.
    ("disjunction", "in.dl", ["-silent", "-n=1"], lambda: " v ".join(f"a{i}" for i in range(3000)) + ".\n"),
    ("disjunction_det", "in.dl", ["-silent", "-det"],
     lambda: " v ".join(f"a{i}" for i in range(100000)) + ".\n"),
    ("choice_points", "in.dl", ["-silent", "-n=1", "-OH-"], lambda: "n(1..30000). a(X) v b(X) :- n(X).\n"),
    ("long_name", "in.dl", ["-silent"], lambda: "p" * 1000000 + ".\n"),
    ("long_number", "in.dl", ["-silent"], lambda: "p(" + "9" * 100000 + ").\n"),
    ("long_string", "in.dl", ["-silent"], lambda: "p(\"" + "ab\n" * 100000 + "\").\n"),
    ("unterminated_string", "in.dl", ["-silent"], lambda: "p(\"" + "x" * 100000),
    ("stray_bytes", "in.dl", ["-silent"], lambda: "\x01\xff@&" * 50000),
    ("long_body", "in.dl", ["-silent"],
     lambda: "q(1).\np :- " + ", ".join(f"q({1 + i % 3})" for i in range(5000)) + ".\n"),
    ("many_variables", "in.dl", ["-silent"],
     lambda: "p(" + ",".join(f"X{i}" for i in range(200)) + ") :- " +
     ", ".join(f"q(X{i})" for i in range(200)) + ".\n"),
    ("nested_terms", "in.dl", ["-silent"], lambda: "p(" + "f(" * 100000 + "a" + ")" * 100000 + ").\n", TOO_DEEP),
    ("nested_minus", "in.dl", ["-silent"], lambda: "p(" + "-" * 100000 + "1).\n", TOO_DEEP),
    ("nested_terms_legal", "in.dl", ["-silent", "-instantiate"],
     lambda: "q(a).\np(" + "f(" * 9999 + "X" + ")" * 9999 + ") :- q(X).\n", (0, "")),
    ("errors_everywhere", "in.dl", ["-silent"], lambda: "p(. :- q.\n" * 20000),
    ("program_on_stdin", None, ["-silent", "--"], lambda: "".join(f"e({i},{i + 1}).\n" for i in range(50000))),
    ("hypotheses", "h.hyp", ["-silent", "-FD", "t.dl", "h.hyp"],
     lambda: "".join(f"h{i}(x).\n" for i in range(20000)) + "h(.\n"),
    ("observations", "o.obs", ["-silent", "-FD", "t.dl", "o.obs"],
     lambda: "".join(f"not o{i}.\n" for i in range(20000)) + "o[.\n"),
    ("plan_actions", "p.plan", ["-silent", "-FPc", "p.plan"],
     lambda: "fluents: f.\nactions: " + ", ".join(f"a{i}" for i in range(3000)) +
     ".\nalways: " + "".join(f"caused f after a{i}.\n" for i in range(3000)) + "goal: f? (1)\n"),
    ("sql_conditions", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA emp(name, dept);\nSELECT name FROM emp WHERE " +
     " AND ".join("dept = name" for _ in range(80000)) + ";\n", (0, "")),
    ("sql_nesting", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA emp(name, dept);\n" + "(" * 100000 + "SELECT name FROM emp" + ")" * 100000 + ";\n",
     (1, "line 2: memory exhausted.")),
    ("sql_schema", "q.sql", ["-silent", "-FS", "t.dl", "q.sql"],
     lambda: "DATALOG SCHEMA " + ", ".join(f"r{i}(a, b)" for i in range(5000)) + ";\nSELECT a FROM r1;\n"),
]
LARGE_THEORY = "o :- a.\nemp(bob, sales).\n"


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
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))


def run(orvex, args, work, stdin, sanitized, expected=None):
    with open(stdin or os.devnull, "rb") as input_stream:
        try:
            p = subprocess.run([orvex] + args, cwd=work, stdin=input_stream, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=RUN_TIMEOUT_S,
                               preexec_fn=None if sanitized else limit_memory)
        except subprocess.TimeoutExpired:
            return "timeout", None
    err = p.stderr.decode("latin-1")
    if sanitized and SANITIZER_OUT_OF_MEMORY.search(err):
        return "memory", None
    if p.returncode < 0:
        return "failed", f"ended by signal {-p.returncode}"
    if SANITIZER_REPORT.search(err):
        return "failed", "sanitizer report:\n" + err[-3000:]
    allowed = STATUSES | (SQL_STATUSES if "-FS" in args else set())
    if p.returncode not in allowed:
        return "failed", f"exit status {p.returncode}:\n" + err[-2000:]
    if expected is not None:
        status, line = expected
        if p.returncode != status:
            return "failed", f"exit status {p.returncode}, not {status}:\n" + err[-2000:]
        if line and not any(l.endswith(line) for l in err.splitlines()):
            return "failed", f"standard error without \"{line}\":\n" + err[-2000:]
        if not line and err:
            return "failed", "standard error not empty:\n" + err[-2000:]
    return "ok", None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orvex", required=True)
    ap.add_argument("--target", choices=("program", "frontends", "large"), required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, help="runs (default 100; large: every entry once)")
    ap.add_argument("--only", type=int, help="repeat run number ONLY alone")
    ap.add_argument("--time-limit", type=float, default=0, help="stop starting runs after this many seconds")
    ap.add_argument("--keep", default=os.path.join(tempfile.gettempdir(), "orvex-fuzz-failures"),
                    help="folder for the inputs of failed runs")
    opts = ap.parse_args()
    orvex = os.path.abspath(opts.orvex)
    sanitized = os.environ.get("ORVEX_FUZZ_SANITIZED") == "1"
    folders = case_folders()
    count = opts.count if opts.count is not None else (len(LARGE) if opts.target == "large" else 100)
    runs = [opts.only] if opts.only is not None else range(count)
    counts = {"ok": 0, "timeout": 0, "memory": 0, "failed": 0}
    start = time.monotonic()
    done = 0
    for i in runs:
        if opts.time_limit and time.monotonic() - start > opts.time_limit:
            print(f"time limit reached after {done} runs")
            break
        rng = random.Random(f"{opts.seed}:{opts.target}:{i}")
        work = tempfile.mkdtemp(prefix="orvex-fuzz-")
        try:
            expected = None
            if opts.target == "large":
                label, args, stdin = large_run(i, work)
                entry = LARGE[i % len(LARGE)]
                expected = entry[4] if len(entry) > 4 else None
            else:
                args, stdin = mutation_run(opts.target, rng, folders, work)
                label = "mutation"
            outcome, detail = run(orvex, args, work, stdin, sanitized, expected)
            counts[outcome] += 1
            done += 1
            if outcome == "timeout":
                print(f"run {i} ({label}): no end within {RUN_TIMEOUT_S}s (not counted as a failure)")
            if outcome == "failed":
                kept = os.path.join(opts.keep, f"{opts.target}-{opts.seed}-{i}")
                shutil.rmtree(kept, ignore_errors=True)
                shutil.copytree(work, kept)
                print(f"FAIL run {i} ({label}): {detail}")
                print(f"     input: (cd {kept} && {orvex} {' '.join(args)}{' < stdin' if stdin else ''})")
                print(f"     repeat: {sys.argv[0]} --orvex {opts.orvex} --target {opts.target} "
                      f"--seed {opts.seed} --only {i}")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"fuzz {opts.target} seed {opts.seed}: {counts['ok']} ok, {counts['failed']} failed, "
          f"{counts['timeout']} timed out, {counts['memory']} out of memory, "
          f"{time.monotonic() - start:.1f}s")
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
