#!/usr/bin/env bash
# Peak memory of grounding and of the model generator's set-up on N-queens
# written with aggregates, as users write it (rows and columns by "#count"
# = 1, one direction of diagonals by "#count" > 1 over a derived sum),
# orvex against gringo and clingo in the same run.
#   orvex -instantiate          against  clingo --mode=gringo --text
#   orvex -det (grounding and   against  clingo --pre (grounding and the
#   the generator's set-up)              solver's preprocessing, no search)
#                                        and clingo -n 1 (first answer set)
# Peak resident memory (maximum RSS of /usr/bin/time -v) in MB (1,000 kB),
# wall-clock seconds of the same run.
# With BASELINE set (an earlier build), its two peaks are measured in the
# same run, in the columns after orvex's.
# Called by bench/run.sh (ORVEX, CLINGO, BENCH_OUT set), or directly:
#   ORVEX=build/orvex SIZES="200 400" bash bench/memory/run.sh
#   ORVEX=build/orvex BASELINE=/path/to/old/orvex bash bench/memory/run.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/memory}
orvex=${ORVEX:?set ORVEX to the binary}
baseline=${BASELINE:-}
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-300}
sizes=${SIZES:-"100 200 400"}
mkdir -p "$out/inputs"
if [ ! -x /usr/bin/time ]; then
  echo "bench memory: /usr/bin/time (GNU time) is needed for the peak memory" >&2
  exit 2
fi

queens() {  # n; $2 is the disjunction symbol
  local n=$1 or=$2
  cat <<Q
#maxint = $((2 * n)).
n(1..$n).
q(X,Y) $or nq(X,Y) :- n(X), n(Y).
:- n(X), not #count{Y : q(X,Y)} = 1.
:- n(Y), not #count{X : q(X,Y)} = 1.
s(X,Y,Z) :- n(X), n(Y), Z = X + Y.
:- n(Z), #count{X,Y : q(X,Y), s(X,Y,Z)} > 1.
Q
}

# "MB seconds" of one run, "timeout" when it ran out of time.
peak() {
  local t=$out/time.txt
  /usr/bin/time -v timeout "$limit" "$@" > /dev/null 2> "$t"
  [ $? -eq 124 ] && { echo timeout; return; }
  local kb wall
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$t")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$t" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  echo "$((kb / 1000)) $wall"
}

# One row of the table: the cells, each padded.
row() {
  printf "| %-9s |" "$1"
  shift
  for c in "$@"; do printf " %-18s |" "$c"; done
  printf "\n"
}
if [ -n "$baseline" ]; then
  row input "orvex -instantiate" "baseline" "gringo" "orvex -det" "baseline" "clingo --pre" "clingo -n 1"
else
  row input "orvex -instantiate" "gringo" "orvex -det" "clingo --pre" "clingo -n 1"
fi | tee "$out/results.md"
{
  printf "|-----------|"
  for _ in $(seq $([ -n "$baseline" ] && echo 7 || echo 5)); do printf -- "--------------------|"; done
  printf "\n"
} | tee -a "$out/results.md"
for n in $sizes; do
  dl=$out/inputs/queens$n.dl
  lp=$out/inputs/queens$n.lp
  queens "$n" v > "$dl"
  queens "$n" ";" | grep -v '^#maxint' > "$lp"
  cell() { local r; r=$("$@"); [ "$r" = timeout ] && echo timeout || echo "$r" | awk '{ printf "%s MB, %s s", $1, $2 }'; }
  oi=$(cell peak "$orvex" -silent -instantiate "$dl")
  od=$(cell peak "$orvex" -silent -det "$dl")
  if [ -n "$baseline" ]; then
    bi=$(cell peak "$baseline" -silent -instantiate "$dl")
    bd=$(cell peak "$baseline" -silent -det "$dl")
  fi
  g=- cp=- cn=-
  if [ -n "$clingo" ]; then
    g=$(cell peak "$clingo" --mode=gringo --text "$lp")
    cp=$(cell peak "$clingo" --pre=aspif "$lp")
    cn=$(cell peak "$clingo" -q -n 1 "$lp")
  fi
  if [ -n "$baseline" ]; then
    row "queens$n" "$oi" "$bi" "$g" "$od" "$bd" "$cp" "$cn"
  else
    row "queens$n" "$oi" "$g" "$od" "$cp" "$cn"
  fi | tee -a "$out/results.md"
done
