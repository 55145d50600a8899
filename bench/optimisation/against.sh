#!/usr/bin/env bash
# Optimisation searches against an earlier build, interleaved (old, new,
# old, new, ...) so that both meet the same load: least user seconds of
# ROUNDS runs each, and whether the "-stats++" output agrees (timings
# masked). Inputs from gen.py. Directly:
#   ORVEX=build/orvex BASELINE=/path/to/old/orvex bash bench/optimisation/against.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/optimisation}
orvex=${ORVEX:?set ORVEX to the binary}
baseline=${BASELINE:?set BASELINE to the earlier binary}
rounds=${ROUNDS:-5}
inputs=${INPUTS:-vc-070 vc-080 assign-024 assign-028}
mkdir -p "$out/inputs"
python3 "$here/gen.py" "$out/inputs" > /dev/null

user() { /usr/bin/time -o "$out/time" -f "%U" "$@" > /dev/null 2>&1; tail -1 "$out/time"; }
least() { printf "%s\n" "$@" | sort -g | head -1; }
counters() { "$1" -silent -n=1 -stats++ "$2" 2>&1 | sed -E 's/:( *)[0-9]+\.[0-9]+s?/:\1<t>/'; }

printf "| %-10s | %-8s | %-8s | %-7s | %-9s |\n" input baseline orvex speedup "-stats++" | tee "$out/against.md"
printf "|%s|\n" "------------|----------|----------|---------|-----------" | tee -a "$out/against.md"
for name in $inputs; do
  dl=$out/inputs/$name.dl
  old=() new=()
  for _ in $(seq "$rounds"); do
    old+=("$(user "$baseline" -silent -n=1 "$dl")")
    new+=("$(user "$orvex" -silent -n=1 "$dl")")
  done
  b=$(least "${old[@]}") n=$(least "${new[@]}")
  same=differ
  [ "$(counters "$baseline" "$dl")" = "$(counters "$orvex" "$dl")" ] && same=identical
  s=$(echo "scale=2; $b / ($n + 0.005)" | bc)
  printf "| %-10s | %-8s | %-8s | %-7s | %-9s |\n" "$name" "$b" "$n" "$s" "$same" | tee -a "$out/against.md"
done
