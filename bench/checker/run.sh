#!/usr/bin/env bash
# Programs that are not head-cycle-free: strategic companies (brave and
# cautious consequences of strat/1, and enumeration of the first 100000
# answer sets) and the minimal models of random 3-CNF, against clingo.
#
#   ORVEX=... [CLINGO=...] [BENCH_OUT=...] [MODES="0 1 5 9"] bash run.sh [QUICK]
#
# Any argument selects the small sizes only. Wall-clock seconds of one run
# each, output to /dev/null; a run over LIMIT seconds (default 300) shows
# as ">LIMIT". ratio = orvex / clingo.
set -u
here=$(cd "$(dirname "$0")" && pwd)
orvex=${ORVEX:-$here/../../build/orvex}
clingo=${CLINGO:-$(command -v clingo || true)}
out=${BENCH_OUT:-$here/../out/checker}
limit=${LIMIT:-300}
modes=${MODES:-0}
mkdir -p "$out"

if [ $# -gt 0 ]; then
  companies="50 100"; atoms="50 100"
else
  companies="50 100 200 400"; atoms="50 100 150 200 250"
fi

# Prints the seconds of one run (">limit" on a timeout).
measure() {
  local s e
  s=$(date +%s.%N)
  timeout "$limit" "$@" > /dev/null 2>&1
  local rc=$?
  e=$(date +%s.%N)
  if [ $rc = 124 ]; then echo ">$limit"; else awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }'; fi
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^>/ || b ~ /^>/ || b <= 0) print "-"; else printf "%.2f", a / b }'
}
row() {  # name mode orvex-time clingo-time
  printf '%-22s %4s %10s %10s %8s\n' "$1" "$2" "$3" "$4" "$(ratio "$3" "$4")"
}

echo 'strat(X)?' > "$out/query.dl"
printf '%-22s %4s %10s %10s %8s\n' input mode orvex_s clingo_s ratio
for n in $companies; do
  dl=$out/companies-$n.dl lp=$out/companies-$n.lp
  [ -f "$dl" ] || python3 "$here/gen.py" companies "$n" "$dl"
  if [ ! -f "$lp" ]; then python3 "$here/gen.py" companies "$n" "$lp"; echo '#show strat/1.' >> "$lp"; fi
  for m in $modes; do
    cb=- cc=- ce=-
    if [ -n "$clingo" ]; then
      cb=$(measure "$clingo" --enum-mode=brave "$lp" 0)
      cc=$(measure "$clingo" --enum-mode=cautious "$lp" 0)
      ce=$(measure "$clingo" "$lp" 100000)
    fi
    row "companies-$n brave" "$m" "$(measure "$orvex" -silent -OMm="$m" -FB "$dl" "$out/query.dl")" "$cb"
    row "companies-$n cautious" "$m" "$(measure "$orvex" -silent -OMm="$m" -FC "$dl" "$out/query.dl")" "$cc"
    row "companies-$n enum" "$m" "$(measure "$orvex" -silent -OMm="$m" -n=100000 -filter=strat "$dl")" "$ce"
  done
done
for n in $atoms; do
  dl=$out/cnf-$n.dl lp=$out/cnf-$n.lp
  [ -f "$dl" ] || python3 "$here/gen.py" cnf "$n" "$dl"
  [ -f "$lp" ] || python3 "$here/gen.py" cnf "$n" "$lp"
  for m in $modes; do
    c=-
    [ -n "$clingo" ] && c=$(measure "$clingo" "$lp" 0)
    row "cnf-$n all" "$m" "$(measure "$orvex" -silent -OMm="$m" "$dl")" "$c"
  done
done
