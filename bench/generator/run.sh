#!/usr/bin/env bash
# The model generator against an earlier build of it, in the same run: the
# five searches below, best of three (wall clock and user seconds), with
# the "-stats++" counters of both builds compared (timings masked), and
# clingo's time beside them. Called by bench/run.sh (ORVEX, CLINGO,
# BENCH_OUT set; BASELINE the earlier build, which it needs), or directly:
#   ORVEX=build/orvex BASELINE=/path/to/old/orvex bash bench/generator/run.sh
# or with the earlier build as the first argument:
#   ORVEX=build/orvex bash bench/generator/run.sh /path/to/old/orvex
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/generator}
orvex=${ORVEX:?set ORVEX to the binary}
. "$here/../lib/baseline.sh" "$@"
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-120}
mkdir -p "$out/inputs"
python3 "$here/gen.py" "$out/inputs"

. "$here/../lib/timing.sh"
# The counters with every timing masked: a value with a fraction, an
# exponent or a seconds suffix ("0.000750", "5.00679e-06s", "0s").
counters() {
  "$1" -silent -stats++ "${@:2}" 2>&1 >/dev/null |
    sed -E 's/:( *)([0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?s|[0-9]+\.[0-9]+(e[-+]?[0-9]+)?|[0-9]+e[-+]?[0-9]+)$/:\1<t>/'
}

printf "| %-22s | %-9s | %-9s | %-6s | %-9s | %-9s |\n" run baseline orvex speedup counters clingo | tee "$out/results.md"
printf "|%s|\n" "------------------------|-----------|-----------|--------|-----------|-----------" | tee -a "$out/results.md"
while read -r name file oargs cargs; do
  dl=$out/inputs/$file.dl
  lp=$out/inputs/$file.lp
  b=$(user_best "$baseline" -silent $oargs "$dl")
  n=$(user_best "$orvex" -silent $oargs "$dl")
  same=differ
  [ "$(counters "$baseline" $oargs "$dl")" = "$(counters "$orvex" $oargs "$dl")" ] && same=identical
  c=-
  [ -n "$clingo" ] && c=$(user_best "$clingo" $cargs "$lp")
  s=-
  [[ $b =~ ^[0-9.]+$ && $n =~ ^[0-9.]+$ ]] && s=$(echo "scale=2; $b / ($n + 0.005)" | bc)
  printf "| %-22s | %-9s | %-9s | %-6s | %-9s | %-9s |\n" "$name" "$b" "$n" "$s" "$same" "$c" | tee -a "$out/results.md"
done <<'RUNS'
queens-20,first queens-20 -n=1 -n 1
col-300,first col-300-s2 -n=1 -n 1
ham-120,first ham-120-s5 -n=1 -n 1
companies-30,all companies-30 -n=0 -n 0
strategic-30,all strategic-30 -n=0 -n 0
RUNS
