#!/usr/bin/env bash
# Growth of the search with the size of easy instances: time to the first
# answer set of 3-colouring (1.5 edges per node, a fixed random graph per
# size) and of n independent disjunctions, for orvex, an earlier build and
# clingo in the same run; also a million choice points without heuristics,
# an optimisation whose optimum needs no backtracking (n disjunctions, a
# weak constraint on one atom of each), run to its optimum, the same with
# three atoms and weak constraints on two of them at two levels (the
# optimum, every third atom, is found at once; showing that nothing else
# is as cheap takes the search back through every level), and, with
# aggregates, a "#count" cap and floor over n disjunctions, the same over
# "#sum" (weights 1, and 1 to 3) and the colouring with at most one colour
# per node by "#count"; and two chains that one choice point after the
# other reaches again: reach-choice (r over a chain of n nodes, fed by a
# choice per node, which the unfounded-set check watches) and plan-chain (a
# plan of n steps with one action that makes an inertial fluent true, run
# with -FPopt; clingo gets the same problem written as choices over time).
# Called by bench/run.sh (ORVEX, CLINGO, BENCH_OUT set), or directly:
#   ORVEX=build/orvex BASELINE=/path/to/old/orvex bash bench/lookahead/run.sh
# FAMILIES (default "aggregates colouring disjunctions weak chains") picks
# the families.
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/lookahead}
orvex=${ORVEX:?set ORVEX to the binary}
baseline=${BASELINE:-}
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-60}
families=" ${FAMILIES:-aggregates colouring disjunctions weak chains} "
mkdir -p "$out/inputs"

. "$here/../lib/timing.sh"
# clingo reads "|" between head atoms, not "v".
for_clingo() {  # orvex-file clingo-file
  sed 's/) v /) | /g' "$1" > "$2"
}

colouring() {  # nodes file
  awk -v n="$1" 'BEGIN {
    srand(17); printf "node(1..%d).\n", n
    for (i = 0; i < 1.5 * n; i++) { a = int(rand() * n) + 1; b = int(rand() * n) + 1; if (a != b) printf "edge(%d,%d).\n", a, b }
    print "col(X,r) v col(X,g) v col(X,b) :- node(X)."
    print ":- edge(X,Y), col(X,C), col(Y,C)." }' > "$2"
}

colourCount() {  # nodes file
  colouring "$1" "$2"
  echo ":- node(X), #count{C : col(X,C)} > 1." >> "$2"
}

row() {  # name file [orvex options]
  local name=$1 file=$2
  shift 2
  local o b=- c=- first=-n=1
  # An optimisation runs to its optimum (clingo's default there as well).
  [ "${OPTIMUM:-}" ] && first=
  # FRONTEND: options of a front-end, which clingo's copy does without.
  o=$(once "$orvex" -silent ${FRONTEND:-} $first "$@" "$file")
  [ -n "$baseline" ] && b=$(once "$baseline" -silent ${FRONTEND:-} $first "$@" "$file")
  if [ -n "$clingo" ] && [ $# -eq 0 ]; then
    # CLINGO_FILE: a copy written for clingo beforehand.
    [ -z "${CLINGO_FILE:-}" ] && for_clingo "$file" "${file%.*}.clingo.lp"
    # 10: satisfiable, 20: unsatisfiable, 30: satisfiable and stopped early.
    c=$(ACCEPT="10 20 30" once "$clingo" ${first:+-n 1} "${file%.*}.clingo.lp")
  fi
  printf "| %-28s | %-9s | %-9s | %-9s |\n" "$name" "$o" "$b" "$c" | tee -a "$out/results.md"
}

: > "$out/results.md"
printf "| %-28s | %-9s | %-9s | %-9s |\n" instance orvex earlier clingo | tee -a "$out/results.md"
printf "|%s|\n" "------------------------------|-----------|-----------|-----------" | tee -a "$out/results.md"
# Rows of one family at 2,000 to 16,000: name, input file prefix, and a
# function that writes the program of size n.
sizes() {  # name prefix writer
  local n
  for n in 2000 4000 8000 16000; do
    "$3" "$n" > "$out/inputs/$2$n.lp"
    row "$1, $n" "$out/inputs/$2$n.lp"
  done
}
countCap() { echo "n(1..$1). a(X) v b(X) :- n(X). :- #count{X : a(X)} > 5."; }
countFloor() { echo "n(1..$1). a(X) v b(X) :- n(X). ok :- #count{X : a(X)} > $(($1 / 2)). :- not ok."; }
# The same budget and floor over "#sum", with weights 1 and with weights
# 1 to 3 (so that the forcing takes the larger weights first).
sumCap() { echo "n(1..$1). w(X,1) :- n(X). a(X) v b(X) :- n(X). :- #sum{W,X : a(X), w(X,W)} > 5."; }
sumFloor() { echo "n(1..$1). w(X,1) :- n(X). a(X) v b(X) :- n(X). ok :- #sum{W,X : a(X), w(X,W)} > $(($1 / 2)). :- not ok."; }
weights() {  # n: w(X, 1 + X mod 3) as facts
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "w(%d,%d).\n", i, 1 + i % 3 }'
}
sumCapWeighted() { weights "$1"; echo "n(1..$1). a(X) v b(X) :- n(X). :- #sum{W,X : a(X), w(X,W)} > 5."; }
sumFloorWeighted() { weights "$1"; echo "n(1..$1). a(X) v b(X) :- n(X). ok :- #sum{W,X : a(X), w(X,W)} > $1. :- not ok."; }
if [[ $families == *" aggregates "* ]]; then
  sizes count-cap cap countCap
  sizes count-floor floor countFloor
  sizes sum-cap sumcap sumCap
  sizes sum-floor sumfloor sumFloor
  sizes "sum-cap 1-3" sumcapw sumCapWeighted
  sizes "sum-floor 1-3" sumfloorw sumFloorWeighted
  for n in 2000 4000 8000 16000; do
    colourCount "$n" "$out/inputs/colcount$n.lp"
    row "colour-count, $n nodes" "$out/inputs/colcount$n.lp"
  done
fi
if [[ $families == *" colouring "* ]]; then
  for n in 1000 2000 4000 8000 16000; do
    colouring "$n" "$out/inputs/col$n.lp"
    row "3-colouring, $n nodes" "$out/inputs/col$n.lp"
  done
fi
if [[ $families == *" disjunctions "* ]]; then
  for n in 8000 16000 32000 64000 100000 128000; do
    echo "n(1..$n). a(X) v b(X) :- n(X)." > "$out/inputs/dis$n.lp"
    row "$n disjunctions" "$out/inputs/dis$n.lp"
  done
  echo "n(1..1000000). a(X) v b(X) :- n(X)." > "$out/inputs/dis1000000.lp"
  row "1,000,000 disjunctions, -OH-" "$out/inputs/dis1000000.lp" -OH-
fi
if [[ $families == *" weak "* ]]; then
  for n in 2000 4000 8000 16000; do
    printf 'n(1..%d). a(X) v b(X) :- n(X).\n:~ a(X). [1:1]\n' "$n" > "$out/inputs/weak$n.lp"
    # clingo counts a violation once per weight, level and terms: X makes
    # every instance count, as here.
    printf 'n(1..%d). a(X) | b(X) :- n(X).\n:~ a(X). [1@1,X]\n' "$n" > "$out/inputs/weak$n.clingo.lp"
    OPTIMUM=1 CLINGO_FILE=1 row "weak-choice, $n" "$out/inputs/weak$n.lp"
  done
  for n in 2000 4000 8000 16000; do
    printf 'n(1..%d). a(X) v b(X) v c(X) :- n(X).\n:~ a(X). [1:2]\n:~ b(X). [1:1]\n' "$n" > "$out/inputs/weaklevels$n.lp"
    printf 'n(1..%d). a(X) | b(X) | c(X) :- n(X).\n:~ a(X). [1@2,X]\n:~ b(X). [1@1,X]\n' "$n" > "$out/inputs/weaklevels$n.clingo.lp"
    OPTIMUM=1 CLINGO_FILE=1 row "weak-levels, $n" "$out/inputs/weaklevels$n.lp"
  done
fi
if [[ $families == *" chains "* ]]; then
  reachChoice() {
    echo "n(1..$1)."
    awk -v n="$1" 'BEGIN { for (i = 1; i < n; i++) printf "e(%d,%d).\n", i, i + 1 }'
    echo "a(X) v b(X) :- n(X). r(X) :- a(X). r(Y) :- r(X), e(X,Y). r(X) :- r(Y), e(X,Y), b(X). :- n(X), not r(X)."
  }
  sizes reach-choice reach reachChoice
  for n in 2000 4000 8000 16000; do
    printf 'fluents: f.\nactions: a.\nalways: executable a.\n  caused f after a.\n  inertial f.\ngoal: f? (%d)\n' \
      "$n" > "$out/inputs/plan$n.plan"
    printf 'time(0..%d). {a(T)} :- time(T). f(T+1) :- a(T), time(T).\nf(T+1) :- f(T), time(T), not nf(T+1). nf(T+1) :- nf(T), time(T), not f(T+1).\nnf(0). :- not f(%d).\n' \
      $((n - 1)) "$n" > "$out/inputs/plan$n.clingo.lp"
    FRONTEND=-FPopt CLINGO_FILE=1 row "plan-chain, $n steps" "$out/inputs/plan$n.plan"
  done
fi
