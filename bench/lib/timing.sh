# Shared by the benchmark scripts: source it after setting `limit` (seconds)
# and, for user_best, `out` (a folder for its scratch file).
#
# BENCH_CPU=n runs every timed command on processor n (taskset), the
# builds and clingo alike. On a virtual machine whose processors share
# their cores unevenly the same run can take half as long again on one
# processor as on another; pinned, the rows of a table are comparable.
pin=()
if [ -n "${BENCH_CPU:-}" ]; then
  command -v taskset > /dev/null || { echo "BENCH_CPU needs taskset (util-linux)" >&2; exit 2; }
  pin=(taskset -c "$BENCH_CPU")
fi

# Best of three wall-clock seconds of a command, "timeout" when it ran out.
best() {
  local best="" t s e
  for _ in 1 2 3; do
    s=$(date +%s.%N)
    timeout "$limit" "${pin[@]}" "$@" > /dev/null 2>&1
    [ $? -eq 124 ] && { echo timeout; return; }
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf "%.3f" "$best"
}

# One run, wall-clock seconds, for growth tables where the large sizes take
# long. With ACCEPT set (a space-separated list of exit statuses), any other
# status prints "status N" instead of a time: a run that failed at once must
# not pass for a fast one.
once() {
  local s e rc
  s=$(date +%s.%N)
  timeout "$limit" "${pin[@]}" "$@" > /dev/null 2>&1
  rc=$?
  [ $rc -eq 124 ] && { echo "> $limit"; return; }
  e=$(date +%s.%N)
  if [ -n "${ACCEPT:-}" ] && [[ " $ACCEPT " != *" $rc "* ]]; then echo "status $rc"; return; fi
  printf "%.2f" "$(echo "$e - $s" | bc)"
}

# Least user seconds of three runs.
user_best() {
  local best="" t
  for _ in 1 2 3; do
    # clingo's status tells what it found; only the limit's 124 counts
    /usr/bin/time -o "$out/time" -f "%U" timeout "$limit" "${pin[@]}" "$@" > /dev/null 2>&1
    [ $? -eq 124 ] && { echo timeout; return; }
    t=$(tail -1 "$out/time")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf "%.2f" "$best"
}
