#!/usr/bin/env bash
# Grounding: orvex -instantiate against clingo --mode=gringo (text output),
# wall-clock seconds and peak resident memory from /usr/bin/time -v.
#
#   ORVEX=... [CLINGO=...] [BENCH_OUT=...] [REPEAT=n] [CASES="kind:size ..."] bash run.sh [QUICK]
#
# Any argument selects the small sizes only (a quick check). Each system
# runs REPEAT times (default 3), the two alternating, and the best time and
# the peak memory of that run count.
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

# Prints "<seconds> <peak MB>" of one run, output to /dev/null.
measure() {
  local log=$out/time.log
  /usr/bin/time -v "$@" > /dev/null 2> "$log"
  local secs mem
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$log")
  mem=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2/1024}' "$log")
  echo "$secs $mem"
}

printf '%-16s %10s %10s %10s %10s %8s %8s\n' input orvex_s orvex_MB gringo_s gringo_MB t_ratio m_ratio
for c in $cases; do
  kind=${c%%:*}
  size=${c##*:}
  file=$out/$kind-$size.lp
  [ -f "$file" ] || python3 "$here/gen.py" "$kind" "$size" "$file"
  ot="" om="" gt="" gm=""
  for _ in $(seq "$repeat"); do
    read -r t m < <(measure "$orvex" -silent -instantiate "$file")
    if [ -z "$ot" ] || awk -v a="$t" -v b="$ot" 'BEGIN { exit !(a < b) }'; then ot=$t om=$m; fi
    [ -n "$clingo" ] || continue
    read -r t m < <(measure "$clingo" --mode=gringo --text "$file")
    if [ -z "$gt" ] || awk -v a="$t" -v b="$gt" 'BEGIN { exit !(a < b) }'; then gt=$t gm=$m; fi
  done
  if [ -n "$clingo" ]; then
    tr=$(awk -v a="$ot" -v b="$gt" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    mr=$(awk -v a="$om" -v b="$gm" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  else
    gt=- gm=- tr=- mr=-
  fi
  printf '%-16s %10s %10s %10s %10s %8s %8s\n' "$kind-$size" "$ot" "$om" "$gt" "$gm" "$tr" "$mr"
done
