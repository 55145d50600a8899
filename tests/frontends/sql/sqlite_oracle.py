#!/usr/bin/env python3
"""SQL3 answers against SQLite on the same tables.

Every query either gives the rows SQLite gives (as a set: the result
relations hold no duplicates) or is refused: non-zero status, nothing on
standard output and a message that names no generated predicate. A table of chosen queries, then random conjunctions of
comparisons and random set operations from a fixed seed, also two at a
time in two files of one run, and chosen pairs of files.

    sqlite_oracle.py --orvex build/orvex [--count 150] [--seed 1]
"""

import argparse
import os
import random
import sqlite3
import subprocess
import sys
import tempfile

SCHEMA = {"r": ["a", "b"], "s": ["c", "d"], "t": ["e"], "z": ["y"]}
# w and v are facts of the program only, for WITH elements of their names.
ROWS = {
    "r": [(1, 2), (2, 2), (3, 1), (5, 7), (7, 5), (0, 4)],
    "s": [(2, 3), (3, 3), (9, 1), (5, 5), (0, 2)],
    "t": [(1,), (5,), (9,)],
    "z": [],
    "w": [(4,), (6,)],
    "v": [(4, 6)],
}

# Queries with their expected outcome: "rows" (SQLite's answer) or "refused".
# SQLite has no column names after an alias: SAME_AS gives the query it
# answers in their place.
SAME_AS = {
    "SELECT x.a, x.b FROM r AS x(b, a)": "SELECT x.a, x.b FROM (SELECT a AS b, b AS a FROM r) AS x",
    "SELECT d, x.c FROM s x(d, c) WHERE d < c":
        "SELECT d, x.c FROM (SELECT c AS d, d AS c FROM s) x WHERE d < c",
}
CASES = [
    ("SELECT a FROM r WHERE a < b", "rows"),
    ("SELECT a, b FROM r WHERE a <> b", "rows"),
    ("SELECT a, b FROM r WHERE a != b", "rows"),
    ("SELECT a FROM r WHERE a <= 3 AND b >= 1", "rows"),
    ("SELECT a FROM r WHERE a > -1 AND 2 < b", "rows"),
    ("SELECT r.a, s.c FROM r, s WHERE r.a < s.c AND r.b = s.d", "rows"),
    ("SELECT a FROM r WHERE 1 < 2", "rows"),
    ("SELECT a FROM r WHERE 2 < 1", "rows"),
    ("SELECT a FROM r EXCEPT SELECT c FROM s", "rows"),
    ("SELECT a FROM r INTERSECT SELECT c FROM s", "rows"),
    ("SELECT a, b FROM r EXCEPT SELECT c, d FROM s", "rows"),
    ("SELECT a FROM r EXCEPT SELECT c FROM s EXCEPT SELECT e FROM t", "rows"),
    ("SELECT a FROM r EXCEPT SELECT c FROM s UNION SELECT e FROM t", "rows"),
    ("SELECT a FROM r UNION SELECT c FROM s EXCEPT SELECT e FROM t", "rows"),
    ("SELECT a FROM r INTERSECT SELECT c FROM s INTERSECT SELECT e FROM t", "rows"),
    ("SELECT e FROM t INTERSECT SELECT a FROM r WHERE a > 1", "rows"),
    ("SELECT c FROM s, t", "rows"),
    ("SELECT c FROM s, z", "rows"),
    ("SELECT r.a FROM r, s x, s y WHERE x.c = y.d", "rows"),
    ("TABLE r", "rows"),
    ("TABLE z", "rows"),
    ("SELECT a FROM r EXCEPT TABLE t", "rows"),
    ("VALUES 4, 7", "rows"),
    ("SELECT a, b FROM r UNION VALUES 4, 7", "rows"),
    ("SELECT a, b FROM r EXCEPT VALUES 5, 7", "rows"),
    ("SELECT a FROM r UNION VALUES a", "refused"),
    ("SELECT a FROM (SELECT a FROM r) x", "refused"),
    ("SELECT a FROM r EXCEPT ALL SELECT c FROM s", "refused"),
    ("SELECT a, b FROM r EXCEPT SELECT c FROM s", "refused"),
    ("SELECT a FROM r UNION SELECT c, d FROM s", "refused"),
    ("SELECT a FROM r UNION SELECT c FROM s UNION TABLE r", "refused"),
    ("WITH s(c) AS (SELECT e FROM t) SELECT x.c FROM s x", "rows"),
    ("WITH r(a, b) AS (SELECT d, c FROM s) SELECT a FROM r WHERE b > 2", "rows"),
    ("WITH t(e) AS (SELECT a FROM r) SELECT e FROM t UNION SELECT c FROM s", "rows"),
    ("WITH t(e) AS (SELECT a FROM r) SELECT e FROM t INTERSECT TABLE t", "rows"),
    ("WITH w(p) AS (SELECT a FROM r) SELECT p FROM w", "rows"),
    ("WITH v(p) AS (SELECT a FROM r) SELECT p FROM v", "rows"),
    ("WITH w(p) AS (SELECT a FROM r WHERE a > 2), v(q) AS (SELECT p FROM w) SELECT q FROM v", "rows"),
    ("SELECT x.a, x.b FROM r AS x(b, a)", "rows"),
    ("SELECT d, x.c FROM s x(d, c) WHERE d < c", "rows"),
    ("SELECT x.a FROM r AS x(b)", "refused"),
    ("SELECT x.a\u00e9 FROM r x", "refused"),
    ("SELECT a FROM r\u00e9", "refused"),
]

# Files of one run, each a list of statements; only the first statement of
# each file is printed. "rows" is then the union of their SQLite answers.
FILE_CASES = [
    # An element of another file, in a statement not printed, adds nothing.
    ([["WITH w(p) AS (SELECT a FROM r) SELECT p FROM w"],
      ["SELECT e FROM t", "WITH w(p) AS (SELECT c FROM s) SELECT p FROM w"]], "rows"),
    ([["SELECT e FROM t", "WITH t(e) AS (SELECT c FROM s) SELECT e FROM t"],
      ["WITH t(e) AS (SELECT a FROM r) SELECT e FROM t"]], "rows"),
    # The first queries' rows are printed as one result, of one width.
    ([["SELECT a FROM r"], ["SELECT a, b FROM r"]], "refused"),
]

OPERATORS = ["=", "<>", "!=", "<", ">", "<=", ">="]


def sqlite_rows(query):
    query = SAME_AS.get(query, query)
    db = sqlite3.connect(":memory:")
    for name, attributes in SCHEMA.items():
        db.execute("CREATE TABLE %s (%s)" % (name, ", ".join(attributes)))
        for row in ROWS[name]:
            db.execute("INSERT INTO %s VALUES (%s)" % (name, ", ".join("?" * len(row))), row)
    # sqlite has no "TABLE name" statement.
    if query.startswith("TABLE "):
        query = "SELECT * FROM " + query[len("TABLE "):]
    query = query.replace(" TABLE t", " SELECT * FROM t")
    # "VALUES 4, 7" is one row; sqlite writes it in parentheses.
    if "VALUES " in query:
        head, row = query.split("VALUES ")
        query = head + "VALUES (" + row + ")"
    return {tuple(str(v) for v in row) for row in db.execute(query)}


def run_orvex(orvex, directory, *queries):
    """One file per query (or list of statements), the files named in order
    on one command line."""
    files = []
    for i, query in enumerate(queries):
        files.append("q%d.sql" % i)
        statements = [query] if isinstance(query, str) else query
        with open(os.path.join(directory, files[-1]), "w", encoding="utf-8") as f:
            f.write("DATALOG SCHEMA %s;\n%s" % (
                ", ".join("%s(%s)" % (n, ", ".join(a)) for n, a in SCHEMA.items()),
                "".join(q + ";\n" for q in statements)))
    p = subprocess.run([orvex, "-silent", "-FS", "facts.dl"] + files, cwd=directory,
                       capture_output=True, text=True, timeout=60)
    rows = {tuple(line.split()) for line in p.stdout.splitlines()}
    return p.returncode, p.stdout, rows, p.stderr


def random_condition(rng):
    columns = ["x.a", "x.b", "y.c", "y.d"]
    parts = []
    for _ in range(rng.randint(1, 4)):
        left = rng.choice(columns)
        right = rng.choice(columns + [str(rng.randint(-5, 9))])
        parts.append("%s %s %s" % (left, rng.choice(OPERATORS), right))
    return " AND ".join(parts)


def random_queries(rng, count):
    queries = []
    for _ in range(count):
        q = "SELECT x.a, y.d FROM r x, s y WHERE " + random_condition(rng)
        if rng.random() < 0.4:
            op = rng.choice(["UNION", "EXCEPT", "INTERSECT"])
            q += " %s SELECT x.a, y.d FROM r x, s y WHERE %s" % (op, random_condition(rng))
        queries.append(q)
    return queries


def refusal_ok(status, stdout, stderr):
    """A refusal speaks of the query, not of the generated rules."""
    return status != 0 and stdout == "" and stderr != "" and "sql2dl__" not in stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--orvex", required=True)
    ap.add_argument("--count", type=int, default=150)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    orvex = os.path.abspath(args.orvex)
    cases = CASES + [(q, "rows") for q in random_queries(random.Random(args.seed), args.count)]
    failures = 0
    expected = {}  # SQLite's rows for each query of outcome "rows"
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "facts.dl"), "w") as f:
            for name, rows in ROWS.items():
                for row in rows:
                    f.write("%s(%s).\n" % (name, ", ".join(str(v) for v in row)))
        for query, outcome in cases:
            status, stdout, rows, stderr = run_orvex(orvex, directory, query)
            if outcome == "refused":
                ok = refusal_ok(status, stdout, stderr)
                want = "refused"
            else:
                want = expected[query] = sqlite_rows(query)
                ok = status == 0 and rows == want
                # Two different constants made equal are refused on their own.
                ok = ok or (status == 3 and stdout == "" and not want and "always be false" in stderr)
            if not ok:
                failures += 1
                print("MISMATCH: %s\n  status %d, rows %s, stderr %r\n  expected %s"
                      % (query, status, sorted(rows), stderr, want if want == "refused" else sorted(want)))
        # Several files in one run print the rows of all their first queries
        # together; what one file derives on the way stays its own.
        randoms = [q for q, _ in cases[len(CASES):] if expected[q]]
        pairs = list(zip(randoms[0::2], randoms[1::2]))
        for first, second in pairs:
            status, stdout, rows, stderr = run_orvex(orvex, directory, first, second)
            want = expected[first] | expected[second]
            if status != 0 or rows != want:
                failures += 1
                print("MISMATCH in two files: %s / %s\n  status %d, rows %s, stderr %r\n  expected %s"
                      % (first, second, status, sorted(rows), stderr, sorted(want)))
        for files, outcome in FILE_CASES:
            status, stdout, rows, stderr = run_orvex(orvex, directory, *files)
            if outcome == "refused":
                ok = refusal_ok(status, stdout, stderr)
                want = "refused"
            else:
                want = set().union(*(sqlite_rows(statements[0]) for statements in files))
                ok = status == 0 and rows == want
            if not ok:
                failures += 1
                print("MISMATCH in files %s\n  status %d, rows %s, stderr %r\n  expected %s"
                      % (files, status, sorted(rows), stderr, want if want == "refused" else sorted(want)))
    print("%d queries, %d pairs of files, %d chosen runs of files, %d mismatches"
          % (len(cases), len(pairs), len(FILE_CASES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
