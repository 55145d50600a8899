#!/usr/bin/env bash
# Reading a large fact file: orvex against clingo on the same input.
# Usage: bench/parsing/run.sh [N facts]   (ORVEX, CLINGO, BENCH_OUT from bench/run.sh)
set -u
here=$(cd "$(dirname "$0")" && pwd)
orvex=${ORVEX:-$here/../../build/orvex}
clingo=${CLINGO:-clingo}
out=${BENCH_OUT:-$here/../out/parsing}
n=${1:-1000000}
mkdir -p "$out"
file=$out/facts$n.dl
[ -f "$file" ] || python3 "$here/../gen_facts.py" "$n" "$file"
printf '%-10s %10s %12s\n' system seconds peak-KB
for i in 1 2 3; do
  /usr/bin/time -f "orvex      %e %M" "$orvex" -silent -nofacts "$file" > /dev/null
  /usr/bin/time -f "clingo     %e %M" "$clingo" -q "$file" > /dev/null
done 2>&1 | grep -E '^(orvex|clingo)'
