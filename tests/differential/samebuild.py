#!/usr/bin/env python3
"""Same behaviour of two orvex binaries: random programs (progen.py) and
existing input files run through both under given option sets; standard
output, standard error and exit status must agree byte for byte, apart from
timings (statistics lines with seconds are masked).

  samebuild.py --old /path/to/old/orvex --new build/orvex \
      --preset all --count 500 --sets "|-OH-|-stats++"
  samebuild.py --old A --new B --files tests/e2e/cases --sets "|-stats++"
  samebuild.py --old A --new B --searches 400 --sets "|-OH-"

The old build is --old, or BASELINE in the environment when --old is not
given. Option sets are separated by "|" (an empty set is a plain run). With
--files every end-to-end case folder (its args) is run too, each option set
appended to the case's arguments, under the case's memory and stack
limits. --searches runs mid-size search programs (searchgen.py), each with
its own options and then each option set. Runs where the old build times
out or dies of a signal are counted as skipped. Exit status: 0 all agree,
1 a difference (the first one is printed), 2 a set-up error.
"""

import argparse
import os
import random
import re
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import difftest  # noqa: E402
import progen  # noqa: E402
import searchgen  # noqa: E402

RUN_TIMEOUT = 60  # seconds per run

# Times after a statistics label ("Parsing   : 0.000874", "... : 0.01s",
# "... : 5.00679e-06s", "... : 0s") and the build line of the banner; a
# count ("... : 12") is compared.
TIME = re.compile(r":(\s*)(\d+\.\d+(e[-+]?\d+)?s?|\d+(e[-+]?\d+)?s\b)")
BUILD = re.compile(r"\[build [^\]]*\]")


def mask(text):
    return BUILD.sub("[build]", TIME.sub(r":\1<t>", text))


def limited(limits):
    """The limits (resource, KB) of an end-to-end case, set in the child."""
    def apply():
        for which, kb in limits:
            resource.setrlimit(which, (kb * 1024, kb * 1024))
    return apply if limits else None


def run(binary, args, cwd, stdin_data, limits=()):
    try:
        p = subprocess.run([binary] + args, cwd=cwd, input=stdin_data, capture_output=True,
                           timeout=RUN_TIMEOUT, preexec_fn=limited(limits))
        return p.returncode, mask(p.stdout.decode("utf-8", "replace")), mask(p.stderr.decode("utf-8", "replace"))
    except subprocess.TimeoutExpired:
        return "timeout", "", ""


def compare(old, new, args, cwd, stdin_data, what, limits=()):
    a = run(old, args, cwd, stdin_data, limits)
    if a[0] == "timeout" or a[0] < 0:
        return None  # the old build too slow or killed by a signal: nothing to compare with
    b = run(new, args, cwd, stdin_data, limits)
    if a == b:
        return True
    print("DIFFERENCE %s: orvex %s (in %s)" % (what, " ".join(args), cwd))
    for name, x, y in (("status", a[0], b[0]), ("stdout", a[1], b[1]), ("stderr", a[2], b[2])):
        if x != y:
            print("--- %s old:\n%s\n--- %s new:\n%s" % (name, str(x)[:3000], name, str(y)[:3000]))
    return False


def case_folders(root):
    for dirpath, _, files in os.walk(root):
        if "args" in files:
            yield dirpath


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--old", default=os.environ.get("BASELINE"),
                    help="the build before (default: $BASELINE)")
    ap.add_argument("--new", required=True)
    ap.add_argument("--preset", choices=sorted(difftest.PRESETS))
    ap.add_argument("--count", type=int, default=0, help="random programs per option set")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sets", default="", help='option sets separated by "|"')
    ap.add_argument("--files", help="end-to-end case folders under this directory are run too")
    ap.add_argument("--searches", type=int, default=0, help="mid-size search programs (searchgen.py)")
    a = ap.parse_args()
    if not a.old:
        print("samebuild: no build to compare with: give --old or set BASELINE", file=sys.stderr)
        return 2
    old, new = os.path.abspath(a.old), os.path.abspath(a.new)
    for b in (old, new):
        if not os.access(b, os.X_OK):
            print("samebuild: %s is missing" % b, file=sys.stderr)
            return 2
    sets = [s.split() for s in a.sets.split("|")]
    compared = skipped = 0

    def tally(r):
        nonlocal compared, skipped
        if r is None:
            skipped += 1
        elif r:
            compared += 1
        else:
            sys.exit(1)

    if a.files:
        for folder in sorted(case_folders(a.files)):
            with open(os.path.join(folder, "args")) as f:
                args = f.read().split()
            stdin_path = os.path.join(folder, "stdin")
            data = open(stdin_path, "rb").read() if os.path.exists(stdin_path) else b""
            # A case's memory and stack limits hold here as in the end-to-end run.
            limits = []
            for name, which in (("memory_limit", resource.RLIMIT_AS), ("stack_limit", resource.RLIMIT_STACK)):
                path = os.path.join(folder, name)
                if os.path.exists(path):
                    limits.append((which, int(open(path).read().strip())))
            for s in sets:
                tally(compare(old, new, args + s, folder, data, folder, limits))

    if a.count:
        features = difftest.PRESETS[a.preset or "all"]
        label = a.preset or "all"
        with tempfile.TemporaryDirectory(prefix="orvex-same-") as work:
            for i in range(a.count):
                p = progen.generate(random.Random("%s/%d/%d" % (label, a.seed, i)), features)
                text = progen.to_orvex(p) + (progen.orvex_query(p) if p.query else "")
                with open(os.path.join(work, "prog.dl"), "w") as f:
                    f.write(text)
                for s in sets:
                    tally(compare(old, new, s + ["prog.dl"], work, b"", "%s program %d" % (label, i)))
    if a.searches:
        with tempfile.TemporaryDirectory(prefix="orvex-same-") as work:
            for i in range(a.searches):
                text, options = searchgen.generate(random.Random("search/%d/%d" % (a.seed, i)))
                with open(os.path.join(work, "prog.dl"), "w") as f:
                    f.write(text)
                for s in sets:
                    tally(compare(old, new, options + s + ["prog.dl"], work, b"", "search program %d" % i))
    print("samebuild: %d runs identical, %d skipped (old build timed out or crashed)" % (compared, skipped))
    return 0


if __name__ == "__main__":
    sys.exit(main())
