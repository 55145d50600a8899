# Shared by the benchmark scripts: source it after setting `limit` (seconds).

# Best of three wall-clock seconds of a command, "timeout" when it ran out.
best() {
  local best="" t s e
  for _ in 1 2 3; do
    s=$(date +%s.%N)
    timeout "$limit" "$@" > /dev/null 2>&1
    [ $? -eq 124 ] && { echo timeout; return; }
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf "%.3f" "$best"
}
