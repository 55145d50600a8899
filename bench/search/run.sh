#!/usr/bin/env bash
# Search benchmark: time to the first and to all answer sets, orvex against
# clingo in the same run. Called by bench/run.sh (ORVEX, CLINGO, BENCH_OUT set),
# or directly: ORVEX=build/orvex bash bench/search/run.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/search}
orvex=${ORVEX:?set ORVEX to the binary}
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-30}
mkdir -p "$out/inputs"
python3 "$here/gen.py" "$out/inputs"

. "$here/../lib/timing.sh"

# Answer sets counted within the time limit; "+" marks a count cut off by it.
count_orvex() {
  local c
  c=$(timeout "$limit" "$orvex" -silent "$1" 2>/dev/null | grep -c '^{'; exit "${PIPESTATUS[0]}")
  if [ $? -eq 124 ]; then echo "$c+"; else echo "$c"; fi
}
count_clingo() { timeout "$limit" "$clingo" -q -n 0 "$1" 2>/dev/null | awk '/^Models/ {print $3}'; }

printf "| %-12s | %-11s | %-12s | %-12s | %-6s | %-12s | %-12s | %-6s |\n" \
  input "answer sets" "orvex first" "clingo first" ratio "orvex all" "clingo all" ratio | tee "$out/results.md"
printf "|%s|\n" "--------------|-------------|--------------|--------------|--------|--------------|--------------|--------" | tee -a "$out/results.md"
for dl in "$out"/inputs/*.dl; do
  name=$(basename "$dl" .dl)
  lp=${dl%.dl}.lp
  n=$(count_orvex "$dl")
  of=$(best "$orvex" -silent -n=1 "$dl")
  oa=$(best "$orvex" -silent "$dl")
  cf=- ca=- rf=- ra=-
  if [ -n "$clingo" ]; then
    nc=$(count_clingo "$lp")
    [ "$n" = "$nc" ] || n="$n (clingo $nc)"
    cf=$(best "$clingo" -n 1 "$lp")
    ca=$(best "$clingo" -n 0 "$lp")
    ratio() { if [[ $1 =~ ^[0-9.]+$ && $2 =~ ^[0-9.]+$ ]]; then echo "scale=2; $1 / ($2 + 0.0005)" | bc; else echo -; fi; }
    rf=$(ratio "$of" "$cf")
    ra=$(ratio "$oa" "$ca")
  fi
  printf "| %-12s | %-11s | %-12s | %-12s | %-6s | %-12s | %-12s | %-6s |\n" \
    "$name" "$n" "$of" "$cf" "$rf" "$oa" "$ca" "$ra" | tee -a "$out/results.md"
done
