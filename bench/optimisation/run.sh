#!/usr/bin/env bash
# Optimisation benchmark: time until the optimum is found and proven, orvex
# (-n=1: the best model is printed once the search space is exhausted) against
# clingo (default branch and bound) in the same run, and the optimum each found.
# Called by bench/run.sh (ORVEX, CLINGO, BENCH_OUT set), or directly:
#   ORVEX=build/orvex bash bench/optimisation/run.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/optimisation}
orvex=${ORVEX:?set ORVEX to the binary}
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-30}
mkdir -p "$out/inputs"
python3 "$here/gen.py" "$out/inputs"

. "$here/../lib/timing.sh"

# The optimum as "level1 level2 ..." (lowest level first), "-" when none.
optimum_orvex() {
  timeout "$limit" "$orvex" -silent -n=1 "$1" 2>/dev/null | sed -n 's/^Cost (\[Weight:Level\]): <\(.*\)>$/\1/p' |
    tr ',' '\n' | sed 's/^\[\([^:]*\):.*/\1/' | tr '\n' ' ' | sed 's/ $//'
}
optimum_clingo() {
  # clingo lists the highest priority first.
  timeout "$limit" "$clingo" -q "$1" 2>/dev/null | awk '/^OPTIMUM FOUND/ {ok = 1} /^Optimization :/ {v = $0} END {
    if (!ok) exit; n = split(v, f, " "); s = ""; for (i = n; i >= 3; --i) s = s (s == "" ? "" : " ") f[i]; print s }'
}

ratio() { if [[ $1 =~ ^[0-9.]+$ && $2 =~ ^[0-9.]+$ ]]; then echo "scale=2; $1 / ($2 + 0.0005)" | bc; else echo -; fi; }

printf "| %-10s | %-6s | %-10s | %-10s | %-11s | %-12s | %-6s |\n" \
  input levels "orvex opt" "clingo opt" "orvex time" "clingo time" ratio | tee "$out/results.md"
printf "|%s|\n" "------------|--------|------------|------------|-------------|--------------|--------" | tee -a "$out/results.md"
for dl in "$out"/inputs/*.dl; do
  name=$(basename "$dl" .dl)
  lp=${dl%.dl}.lp
  levels=$(grep -c '^:~' "$dl")
  ot=$(best "$orvex" -silent -n=1 "$dl")
  oo=-; [ "$ot" = timeout ] || oo=$(optimum_orvex "$dl")
  ct=- co=- r=-
  if [ -n "$clingo" ]; then
    ct=$(best "$clingo" -q "$lp")
    [ "$ct" = timeout ] || co=$(optimum_clingo "$lp")
    r=$(ratio "$ot" "$ct")
  fi
  printf "| %-10s | %-6s | %-10s | %-10s | %-11s | %-12s | %-6s |\n" \
    "$name" "$levels" "${oo:--}" "${co:--}" "$ot" "$ct" "$r" | tee -a "$out/results.md"
done
