#!/usr/bin/env bash
# The searches of run.sh counted instead of timed: instructions, simulated
# first-level data-cache misses and mispredicted branches of this build and
# of an earlier one under valgrind's cachegrind, which do not depend on the
# load of the machine. "cost" weighs them as a rough cycle estimate
# (instructions + 10 per miss + 15 per mispredicted branch). Slow (about a
# minute per search and build); run directly, with the earlier build in
# BASELINE or as the first argument:
#   ORVEX=build/orvex BASELINE=/path/to/old/orvex bash bench/generator/counts.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/generator}
orvex=${ORVEX:?set ORVEX to the binary}
. "$here/../lib/baseline.sh" "$@"
command -v valgrind > /dev/null || { echo "counts.sh: valgrind is not installed" >&2; exit 2; }
mkdir -p "$out/inputs"
python3 "$here/gen.py" "$out/inputs"

# "instructions misses mispredicts" of one run, in millions.
count() {
  valgrind --tool=cachegrind --cache-sim=yes --branch-sim=yes --cachegrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/I *refs:/ {gsub(",", "", $4); i = $4}
         /D1  misses:/ {gsub(",", "", $4); d = $4}
         /Mispredicts:/ {gsub(",", "", $3); m = $3}
         END {printf "%.0f %.1f %.1f\n", i / 1e6, d / 1e6, m / 1e6}'
}
cost() { echo "$1 $2 $3" | awk '{printf "%.0f", $1 + 10 * $2 + 15 * $3}'; }

printf "| %-18s | %-26s | %-26s | %-10s |\n" run "earlier: instr / miss / mispr (M)" "this build" "cost ratio" | tee "$out/counts.md"
printf "|%s|\n" "--------------------|----------------------------|----------------------------|------------" | tee -a "$out/counts.md"
while read -r name file oargs; do
  dl=$out/inputs/$file.dl
  read -r bi bd bm <<< "$(count "$baseline" -silent $oargs "$dl")"
  read -r ni nd nm <<< "$(count "$orvex" -silent $oargs "$dl")"
  ratio=$(echo "scale=2; $(cost "$bi" "$bd" "$bm") / $(cost "$ni" "$nd" "$nm")" | bc)
  printf "| %-18s | %-26s | %-26s | %-10s |\n" "$name" "$bi / $bd / $bm" "$ni / $nd / $nm" "$ratio" | tee -a "$out/counts.md"
done <<'RUNS'
queens-20,first queens-20 -n=1
col-300,first col-300-s2 -n=1
ham-120,first ham-120-s5 -n=1
companies-30,all companies-30 -n=0
strategic-30,all strategic-30 -n=0
RUNS
