#!/usr/bin/env bash
# Aggregate benchmark: N-queens with "#count" on rows, columns and both
# diagonals, and a knapsack with a "#sum" capacity constraint of growing
# size, and aggregates whose inner atom has its row fixed by the rule
# (grounding through the argument index); orvex against clingo in the same
# run (first answer set).
# Called by bench/run.sh (ORVEX, CLINGO, BENCH_OUT set), or directly:
#   ORVEX=build/orvex bash bench/aggregates/run.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/aggregates}
orvex=${ORVEX:?set ORVEX to the binary}
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-60}
mkdir -p "$out/inputs"

queens() {  # n
  local n=$1
  cat <<Q
r(1..$n). c(1..$n).
q(R,C) v nq(R,C) :- r(R), c(C).
:- r(R), not #count{C : q(R,C)} = 1.
:- c(C), not #count{R : q(R,C)} = 1.
d1(D) :- r(R), c(C), D = R + C.
d2(D) :- r(R), c(C), T = R + $n, D = T - C.
:- d1(D), 2 <= #count{R : q(R,C), D = R + C}.
:- d2(D), 2 <= #count{R : q(R,C), T = R + $n, D = T - C}.
Q
}

knapsack() {  # items; weights and values from a fixed linear congruence
  local n=$1 i w v x=12345 cap=0
  for ((i = 1; i <= n; i++)); do
    x=$(( (x * 1103515245 + 12345) % 2147483648 )); w=$(( x % 20 + 1 ))
    x=$(( (x * 1103515245 + 12345) % 2147483648 )); v=$(( x % 30 + 1 ))
    echo "item($i). weight($i,$w). value($i,$v)."
    cap=$((cap + w))
  done
  cap=$((cap / 3))
  cat <<K
in(I) v out(I) :- item(I).
:- #sum{W : in(I), weight(I,W)} > $cap.
:- #sum{V : in(I), value(I,V)} < $((cap * 2)).
K
}

rows() {  # n: aggregates over an n x n x n relation, each fixing two arguments
  local n=$1
  cat <<R
r(1..$n).
p(X,Y,Z) :- r(X), r(Y), r(Z), X != Y.
q(X,Y) v nq(X,Y) :- r(X), r(Y), X < 4, Y < 4.
cnt(X,Y,N) :- r(X), r(Y), N = #count{Z : p(X,Y,Z)}.
big(X,Y) :- r(X), r(Y), #sum{Z : p(X,Y,Z)} > 100.
some(X) :- r(X), #count{Y : q(X,Y)} >= 2.
R
}

for n in 8 12 16 20; do queens $n > "$out/inputs/queens$n.dl"; done
for n in 30 50; do rows $n > "$out/inputs/rows$n.dl"; done
for n in 10 20 30 40; do knapsack $n > "$out/inputs/knapsack$n.dl"; done

. "$here/../lib/timing.sh"

printf "| %-12s | %-10s | %-10s | %-6s |\n" input "orvex -n=1" "clingo -n 1" ratio | tee "$out/results.md"
printf "|%s|\n" "--------------|------------|------------|--------" | tee -a "$out/results.md"
for dl in "$out"/inputs/*.dl; do
  name=$(basename "$dl" .dl)
  lp=${dl%.dl}.lp
  sed 's/ v /;/g' "$dl" > "$lp"
  o=$(best "$orvex" -silent -n=1 -N=100 "$dl")
  c=timeout
  [ -n "$clingo" ] && c=$(best "$clingo" -q -n 1 "$lp")
  r=-
  if [ "$o" != timeout ] && [ "$c" != timeout ]; then r=$(echo "scale=2; $o / $c" | bc); fi
  printf "| %-12s | %-10s | %-10s | %-6s |\n" "$name" "$o" "$c" "$r" | tee -a "$out/results.md"
done
