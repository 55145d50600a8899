#!/usr/bin/env bash
# Large inputs that must stay cheap: a chain of N predicates
# (p0(1). p1(X) :- p0(X). ...) and one disjunctive fact of N atoms.
# orvex (plain run, -instantiate) against gringo (clingo --mode=gringo
# --text) and, when BASELINE is set, an older orvex build, in the same run:
# wall-clock seconds and peak resident memory from /usr/bin/time.
#
#   ORVEX=... [CLINGO=...] [BASELINE=...] [BENCH_OUT=...] bash run.sh [SIZES...]
#
# SIZES are of the form kind:N (default: chain:100000 chain:1000000
# disjunction:10000 disjunction:100000).
set -u
here=$(cd "$(dirname "$0")" && pwd)
orvex=${ORVEX:-$here/../../build/orvex}
clingo=${CLINGO:-$(command -v clingo || true)}
baseline=${BASELINE:-}
out=${BENCH_OUT:-$here/../out/large}
limit=${LIMIT:-600}
mkdir -p "$out"
cases=${*:-chain:100000 chain:1000000 disjunction:10000 disjunction:100000}

# Prints "<seconds> <peak MB>" of one run, output to /dev/null, or
# "timeout -" after $limit seconds.
measure() {
  local log=$out/time.log
  timeout "$limit" /usr/bin/time -f '%e %M' -o "$log" "$@" > /dev/null 2>&1
  [ $? -eq 124 ] && { echo "timeout -"; return; }
  awk '{ printf "%s %.0f\n", $1, $2 / 1024 }' "$log"
}

printf '%-20s %-12s %10s %8s\n' input system seconds MB
for c in $cases; do
  kind=${c%%:*}
  n=${c##*:}
  file=$out/$kind-$n.dl
  if [ ! -f "$file" ]; then
    case $kind in
      chain) awk -v n="$n" 'BEGIN { print "p0(1)."; for (i = 1; i < n; i++) printf "p%d(X) :- p%d(X).\n", i, i - 1 }' > "$file" ;;
      disjunction) awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "%sa%d", i ? " v " : "", i; print "." }' > "$file" ;;
      *) echo "unknown kind $kind"; exit 2 ;;
    esac
  fi
  # The chain has one answer set; the disjunction has N, so its search
  # is left out (-det: set-up of the model generator and propagation).
  if [ "$kind" = chain ]; then run=(-silent); else run=(-silent -det); fi
  read -r s m < <(measure "$orvex" "${run[@]}" "$file")
  printf '%-20s %-12s %10s %8s\n' "$kind-$n" "orvex ${run[*]:1}" "$s" "$m"
  read -r s m < <(measure "$orvex" -silent -instantiate "$file")
  printf '%-20s %-12s %10s %8s\n' "$kind-$n" "orvex -inst" "$s" "$m"
  if [ -n "$baseline" ]; then
    read -r s m < <(measure "$baseline" "${run[@]}" "$file")
    printf '%-20s %-12s %10s %8s\n' "$kind-$n" "baseline" "$s" "$m"
  fi
  if [ -n "$clingo" ]; then
    # gringo writes disjunctions with "|".
    gfile=$file
    if [ "$kind" = disjunction ]; then
      gfile=$out/$kind-$n.lp
      [ -f "$gfile" ] || sed 's/ v / | /g' "$file" > "$gfile"
    fi
    read -r s m < <(measure "$clingo" --mode=gringo --text "$gfile")
    printf '%-20s %-12s %10s %8s\n' "$kind-$n" "gringo" "$s" "$m"
  fi
done
