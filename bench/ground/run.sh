#!/usr/bin/env bash
# Grounding: orvex -instantiate against clingo --mode=gringo (text output),
# wall-clock seconds, CPU seconds (user + system) and peak resident memory
# from /usr/bin/time -v.
#
#   ORVEX=... [CLINGO=...] [BENCH_OUT=...] [REPEAT=n] [CASES="kind:size ..."] bash run.sh [QUICK]
#
# Any argument selects the small sizes only (a quick check). Each system
# runs REPEAT times (default 3), the two alternating; the least wall-clock
# and the least CPU time count, and the largest peak memory of the runs.
# On a loaded machine the CPU ratio is the steadier one.
set -u
here=$(cd "$(dirname "$0")" && pwd)
orvex=${ORVEX:-$here/../../build/orvex}
clingo=${CLINGO:-$(command -v clingo || true)}
out=${BENCH_OUT:-$here/../out/ground}
mkdir -p "$out"

repeat=${REPEAT:-3}
if [ -n "${CASES:-}" ]; then
  cases=$CASES
elif [ $# -gt 0 ]; then
  cases="chain:300 random:500 guarded:300 colour:2000 hamilton:200 queens:12 ground:100000"
else
  cases="chain:2000 random:1000 random:2000 random:5000 guarded:2000 guarded:10000 colour:20000 colour:100000 hamilton:1000 hamilton:3000 hamilton:4000 queens:30 queens:40 queens:60 ground:1000000"
fi

# Prints "<wall seconds> <CPU seconds> <peak MB>" of one run, output to
# /dev/null.
measure() {
  local log=$out/time.log
  /usr/bin/time -v "$@" > /dev/null 2> "$log"
  awk -F': ' '
    /Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; wall=s}
    /User time/ {cpu+=$2} /System time/ {cpu+=$2}
    /Maximum resident set size/ {mem=$2/1024}
    END {printf "%s %.2f %.0f\n", wall, cpu, mem}' "$log"
}

# less OLD NEW: NEW is below OLD (or OLD is still empty); more: above.
less() { awk -v a="$2" -v b="$1" 'BEGIN { exit !(b == "" || a < b) }'; }
more() { awk -v a="$2" -v b="$1" 'BEGIN { exit !(b == "" || a > b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

printf '%-16s %8s %8s %8s %8s %8s %8s %7s %7s %7s\n' input orvex_s orvex_cpu orvex_MB \
  gringo_s gringo_cpu gringo_MB t_ratio c_ratio m_ratio
for c in $cases; do
  kind=${c%%:*}
  size=${c##*:}
  file=$out/$kind-$size.lp
  [ -f "$file" ] || python3 "$here/gen.py" "$kind" "$size" "$file"
  ow="" oc="" om="" gw="" gc="" gm=""
  for _ in $(seq "$repeat"); do
    read -r w c m < <(measure "$orvex" -silent -instantiate "$file")
    less "$ow" "$w" && ow=$w
    less "$oc" "$c" && oc=$c
    more "$om" "$m" && om=$m
    [ -n "$clingo" ] || continue
    read -r w c m < <(measure "$clingo" --mode=gringo --text "$file")
    less "$gw" "$w" && gw=$w
    less "$gc" "$c" && gc=$c
    more "$gm" "$m" && gm=$m
  done
  if [ -n "$clingo" ]; then
    tr=$(ratio "$ow" "$gw") cr=$(ratio "$oc" "$gc") mr=$(ratio "$om" "$gm")
  else
    gw=- gc=- gm=- tr=- cr=- mr=-
  fi
  printf '%-16s %8s %8s %8s %8s %8s %8s %7s %7s %7s\n' "$kind-$size" "$ow" "$oc" "$om" "$gw" "$gc" "$gm" "$tr" "$cr" "$mr"
done
