#!/usr/bin/env bash
# Subset-minimal diagnosis as the number of hypotheses grows: one theory
# rule that reads a single abnormality, N hypotheses ab(c1) to ab(cN) and
# observations that only ab(c7) explains. Reiter's diagnosis (-FRmin) and,
# for comparison, abductive diagnosis of the same shape (-FDmin); for each,
# wall-clock seconds and peak resident memory (/usr/bin/time) of this build
# and, when BASELINE is set, of an earlier build in the same run. The one
# diagnosis ab(c7) is checked for each run: a run that printed anything
# else shows "wrong" instead of its time.
#
#   ORVEX=build/orvex [BASELINE=/path/to/old/orvex] [BENCH_TIMEOUT=s] bash bench/diagnosis/run.sh [N...]
#
# N defaults to 16 20 24 250 500 1000 (the small sizes for an earlier build
# whose time doubled with every hypothesis).
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/diagnosis}
orvex=${ORVEX:?set ORVEX to the binary}
baseline=${BASELINE:-}
limit=${BENCH_TIMEOUT:-30}
sizes=${*:-16 20 24 250 500 1000}
mkdir -p "$out/inputs"

. "$here/../lib/timing.sh"

# Prints "<seconds>/<peak MB>" of one run, "> limit" when it ran out, or
# "wrong" when it printed anything but the one diagnosis.
measure() {
  timeout "$limit" "${pin[@]}" /usr/bin/time -f '%e %M' -o "$out/time" "$@" > "$out/stdout" 2> /dev/null
  [ $? -eq 124 ] && { echo "> $limit"; return; }
  [ "$(cat "$out/stdout")" = "Diagnosis: ab(c7)" ] || { echo wrong; return; }
  awk 'END { printf "%.2f s/%.0f MB\n", $1, $2 / 1024 }' "$out/time"
}

in=$out/inputs
printf 'v1 :- v0, not ab(c7).\n' > "$in/reiter.dl"
printf 'v0.\nnot v1.\n' > "$in/reiter.obs"
printf 'v0.\nv1 :- v0, ab(c7).\n' > "$in/abductive.dl"
printf 'v1.\n' > "$in/abductive.obs"

: > "$out/results.md"
printf "| %-12s | %-16s | %-16s | %-16s | %-16s |\n" hypotheses "-FRmin" "-FRmin earlier" "-FDmin" "-FDmin earlier" |
  tee -a "$out/results.md"
printf "|%s|\n" "--------------|------------------|------------------|------------------|------------------" |
  tee -a "$out/results.md"
for n in $sizes; do
  h=$in/h$n.hyp
  for i in $(seq 1 "$n"); do echo "ab(c$i)."; done > "$h"
  r=$(measure "$orvex" -silent -FRmin "$in/reiter.dl" "$h" "$in/reiter.obs")
  a=$(measure "$orvex" -silent -FDmin "$in/abductive.dl" "$h" "$in/abductive.obs")
  rb=- ab=-
  if [ -n "$baseline" ]; then
    rb=$(measure "$baseline" -silent -FRmin "$in/reiter.dl" "$h" "$in/reiter.obs")
    ab=$(measure "$baseline" -silent -FDmin "$in/abductive.dl" "$h" "$in/abductive.obs")
  fi
  printf "| %-12s | %-16s | %-16s | %-16s | %-16s |\n" "$n" "$r" "$rb" "$a" "$ab" | tee -a "$out/results.md"
done
