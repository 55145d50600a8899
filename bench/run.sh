#!/usr/bin/env bash
# Runs every benchmark script there is: bench/<topic>/run.sh and
# bench/<topic>.sh (this file excepted), in name order.
#
#   bench/run.sh [ORVEX] [TOPIC...]
#
# ORVEX defaults to build/orvex (build it Release first). Each script gets
#   ORVEX      the binary (absolute path)
#   CLINGO     clingo for comparison (empty when missing)
#   BENCH_OUT  a folder for its results: bench/out/<topic>/
# and is run from its own folder. A script that fails is reported and the
# others still run; the status is 1 when any failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

orvex=${1:-$root/build/orvex}
[ $# -gt 0 ] && shift
case $orvex in /*) ;; *) orvex=$PWD/$orvex ;; esac
if [ ! -x "$orvex" ]; then
  echo "bench: $orvex is missing; build first: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build" >&2
  exit 2
fi
export ORVEX=$orvex
CLINGO=$(command -v clingo || true)
export CLINGO

scripts=()
while IFS= read -r s; do
  scripts+=("$s")
done < <(for s in "$here"/*/run.sh "$here"/*.sh; do
           [ -f "$s" ] && [ "$s" != "$here/run.sh" ] && echo "$s"
         done | sort)

status=0
ran=0
for s in "${scripts[@]}"; do
  topic=${s#"$here"/}
  topic=${topic%/run.sh}
  topic=${topic%.sh}
  if [ $# -gt 0 ]; then
    wanted=0
    for t in "$@"; do [ "$t" = "$topic" ] && wanted=1; done
    [ $wanted = 1 ] || continue
  fi
  export BENCH_OUT=$here/out/$topic
  mkdir -p "$BENCH_OUT"
  echo "=== bench $topic"
  if (cd "$(dirname "$s")" && bash "$s"); then
    ran=$((ran + 1))
  else
    echo "=== bench $topic FAILED"
    status=1
  fi
done
if [ $ran -eq 0 ] && [ $status -eq 0 ]; then
  echo "bench: no benchmark scripts yet (bench/<topic>/run.sh)"
fi
exit $status
