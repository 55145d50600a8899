#!/usr/bin/env bash
# Long inputs whose cost once grew with the square of their length: SQL3
# set-operation chains (N SELECT blocks joined by INTERSECT, EXCEPT or
# UNION over a two-row relation) and one ground rule whose body reads N
# atoms (N disjunctions c(i) v d(i) and z :- c(0), ..., c(N-1)). orvex
# against gringo (clingo --mode=gringo --text) and clingo on the long body
# and, when BASELINE is set, an older orvex build, in the same run:
# wall-clock seconds and peak resident memory from /usr/bin/time.
#
#   ORVEX=... [CLINGO=...] [BASELINE=...] [BENCH_OUT=...] [LIMIT=s] bash run.sh [CASES...]
#
# CASES are of the form kind:N, kind one of intersect, except, union, body
# (default: intersect and except at 5,000 and 50,000, union at 4,998 and
# 50,000, body at 10,000 and 100,000). A union or except chain of more than
# 4,998 blocks goes beyond the parse stack and ends with the parser's
# message (status 1): that is timed too.
set -u
here=$(cd "$(dirname "$0")" && pwd)
orvex=${ORVEX:-$here/../../build/orvex}
clingo=${CLINGO:-$(command -v clingo || true)}
baseline=${BASELINE:-}
out=${BENCH_OUT:-$here/../out/linear}
limit=${LIMIT:-300}
mkdir -p "$out"
cases=${*:-intersect:5000 intersect:50000 except:4998 except:50000 union:4998 union:50000 body:10000 body:100000}

# Prints "<seconds> <peak MB> <status>" of one run, output to /dev/null, or
# "timeout - -" after $limit seconds.
measure() {
  local log=$out/time.log
  timeout "$limit" /usr/bin/time -f '%e %M %x' -o "$log" "$@" > /dev/null 2>&1
  [ $? -eq 124 ] && { echo "timeout - -"; return; }
  awk 'END { printf "%s %.0f %s\n", $1, $2 / 1024, $3 }' "$log"
}

row() {
  local name=$1 system=$2
  shift 2
  read -r s m x < <(measure "$@")
  printf '%-16s %-22s %10s %8s %6s\n' "$name" "$system" "$s" "$m" "$x"
}

printf 'r(1, 2).\nr(3, 4).\nr(1, 5).\n' > "$out/r.dl"
printf '%-16s %-22s %10s %8s %6s\n' input system seconds MB status
for c in $cases; do
  kind=${c%%:*}
  n=${c##*:}
  name=$kind-$n
  case $kind in
    intersect | except | union)
      file=$out/$name.sql
      op=$(echo "$kind" | tr a-z A-Z)
      [ -f "$file" ] || awk -v n="$n" -v op="$op" 'BEGIN { print "DATALOG SCHEMA r(a, b);"; printf "SELECT a FROM r"
        for (i = 0; i < n; i++) printf " %s SELECT a FROM r", op; print ";" }' > "$file"
      row "$name" orvex "$orvex" -silent -FS "$out/r.dl" "$file"
      [ -n "$baseline" ] && row "$name" baseline "$baseline" -silent -FS "$out/r.dl" "$file"
      ;;
    body)
      file=$out/$name.dl
      [ -f "$file" ] || awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "c%d v d%d.\n", i, i
        printf "z :- "; for (i = 0; i < n; i++) printf "%sc%d", i ? ", " : "", i; print "." }' > "$file"
      row "$name" "orvex -instantiate" "$orvex" -silent -instantiate "$file"
      [ -n "$baseline" ] && row "$name" "baseline -instantiate" "$baseline" -silent -instantiate "$file"
      row "$name" "orvex -det" "$orvex" -silent -det "$file"
      row "$name" "orvex -n=1 -OH-" "$orvex" -silent -n=1 -OH- "$file"
      if [ -n "$clingo" ]; then
        # gringo and clingo write disjunctions with "|".
        gfile=$out/$name.lp
        [ -f "$gfile" ] || sed 's/ v / | /g' "$file" > "$gfile"
        row "$name" gringo "$clingo" --mode=gringo --text "$gfile"
        row "$name" "clingo -n 1" "$clingo" -q -n 1 "$gfile"
      fi
      ;;
    *) echo "unknown kind $kind"; exit 2 ;;
  esac
done
