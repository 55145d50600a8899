#!/usr/bin/env bash
# Magic Sets benchmark: a bound reachability query over 100,000 edges under
# brave reasoning, with Magic Sets (the default) and without ("-ODMS-"),
# for both recursion directions; clingo, which grounds the whole closure,
# in the same run. Called by bench/run.sh (ORVEX, CLINGO, BENCH_OUT set),
# or directly: ORVEX=build/orvex bash bench/magic/run.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/magic}
orvex=${ORVEX:?set ORVEX to the binary}
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-120}
mkdir -p "$out/inputs"
python3 "$here/gen.py" "$out/inputs"

. "$here/../lib/timing.sh"

printf "| %-9s | %-7s | %-13s | %-14s | %-7s | %-9s |\n" \
  recursion answers "orvex magic" "orvex -ODMS-" speedup clingo | tee "$out/results.md"
printf "|%s|\n" "-----------|---------|---------------|----------------|---------|-----------" | tee -a "$out/results.md"
for dir in right left; do
  dl=$out/inputs/$dir.dl
  lp=$out/inputs/$dir.lp
  n=$("$orvex" -silent -brave "$dl" | wc -l)
  m=$(best "$orvex" -silent -brave "$dl")
  f=$(best "$orvex" -silent -brave -ODMS- "$dl")
  n2=$("$orvex" -silent -brave -ODMS- "$dl" | wc -l)
  [ "$n" = "$n2" ] || n="$n (-ODMS-: $n2)"
  s=-
  if [[ $m =~ ^[0-9.]+$ && $f =~ ^[0-9.]+$ ]]; then s=$(echo "scale=1; $f / ($m + 0.0005)" | bc); fi
  c=-
  [ -n "$clingo" ] && c=$(best "$clingo" -q "$lp")
  printf "| %-9s | %-7s | %-13s | %-14s | %-7s | %-9s |\n" "$dir" "$n" "$m" "$f" "$s" "$c" | tee -a "$out/results.md"
done
