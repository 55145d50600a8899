#!/usr/bin/env bash
# The ground program of each benchmark family, as a set of lines, under
# every body order: whatever order the join matches in, the same ground
# rules, constraints and facts must come out.
#
#   run.sh ORVEX [UPDATE]   (UPDATE: rewrite the expected files)
set -u
here=$(cd "$(dirname "$0")" && pwd)
orvex=$1
update=${2:-}
gen=$here/../../../bench/ground/gen.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# kind:size:orders
# (hamilton and queens have built-ins, which only the default order takes;
# the default order comes first, so that UPDATE writes from it)
cases="chain:40:2,0,1 random:60:2,0,1 colour:150:2,0,1 hamilton:40:2 queens:6:2 guarded:30:2,0,1"
# One interpreter start for all inputs.
python3 - "$gen" "$work" $cases <<'PY' || exit 1
import importlib.util, sys
spec = importlib.util.spec_from_file_location("gen", sys.argv[1])
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)
for case in sys.argv[3:]:
    kind, size, _ = case.split(":")
    with open(f"{sys.argv[2]}/{kind}-{size}.lp", "w") as f:
        f.write("\n".join(gen.KINDS[kind](int(size))) + "\n")
PY
fail=0
for c in $cases; do
  IFS=: read -r kind size orders <<< "$c"
  name=$kind-$size
  expected=$here/$name.expected
  for o in ${orders//,/ }; do
    # Comment lines hold the banner; a listing line is one fact or rule.
    "$orvex" -silent -instantiate -OGo$o "$work/$name.lp" > "$work/out" 2> "$work/err"
    status=$?
    if [ $status -ne 0 ] || [ -s "$work/err" ]; then
      echo "FAIL $name -OGo$o: exit status $status"; cat "$work/err"; fail=1; continue
    fi
    grep -v '^%' "$work/out" | grep -v '^$' | LC_ALL=C sort -u > "$work/got"
    if [ -n "$update" ] && [ "$o" = 2 ]; then cp "$work/got" "$expected"; fi
    if ! cmp -s "$work/got" "$expected"; then
      echo "FAIL $name -OGo$o: ground program differs (- expected, + actual)"
      diff -u "$expected" "$work/got" | head -20
      fail=1
    fi
  done
done
exit $fail
