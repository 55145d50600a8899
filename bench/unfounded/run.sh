#!/usr/bin/env bash
# The unfounded-set check as a chain of positive recursion grows: one
# cyclic component p(1..N) whose links forward hold under the choice c(X)
# and backwards under its complement nc(X), so that every choice and every
# lookahead on one takes support away inside the component. Time to the
# first answer set at 1,000 to 16,000 links for orvex, an earlier build and
# clingo in the same run, one run each; the grounding alone (-instantiate
# against clingo's grounder), least user seconds of three; then the
# generator's ham-120 (see bench/generator) for both builds, best of three
# user seconds.
# Called by bench/run.sh (ORVEX, CLINGO, BENCH_OUT set), or directly:
#   ORVEX=build/orvex BASELINE=/path/to/old/orvex bash bench/unfounded/run.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/unfounded}
orvex=${ORVEX:?set ORVEX to the binary}
baseline=${BASELINE:-}
clingo=${CLINGO:-$(command -v clingo || true)}
limit=${BENCH_TIMEOUT:-60}
mkdir -p "$out/inputs"

. "$here/../lib/timing.sh"

chain() {  # links orvex-file clingo-file
  cat > "$2" <<E
#maxint = $(($1 + 2)).
n(1..$1).
c(X) v nc(X) :- n(X).
p(1) :- c(1).
p(Y) :- p(X), c(X), Y = X + 1.
p(X) :- p(Y), nc(X), Y = X + 1.
E
  grep -v '^#maxint' "$2" | sed 's/) v /) | /g' > "$3"
}

: > "$out/results.md"
printf "| %-24s | %-9s | %-9s | %-9s |\n" instance orvex earlier clingo | tee -a "$out/results.md"
printf "|%s|\n" "--------------------------|-----------|-----------|-----------" | tee -a "$out/results.md"
for n in 1000 2000 4000 8000 16000; do
  f=$out/inputs/chain$n
  chain "$n" "$f.dl" "$f.lp"
  o=$(once "$orvex" -silent -n=1 "$f.dl")
  b=-
  [ -n "$baseline" ] && b=$(once "$baseline" -silent -n=1 "$f.dl")
  c=-
  # 10: satisfiable, 20: unsatisfiable, 30: satisfiable and stopped early.
  [ -n "$clingo" ] && c=$(ACCEPT="10 20 30" once "$clingo" -n 1 "$f.lp")
  printf "| %-24s | %-9s | %-9s | %-9s |\n" "chain, $n links" "$o" "$b" "$c" | tee -a "$out/results.md"
done

# Grounding alone: -instantiate against clingo's grounder (text output),
# least user seconds of three, 1,000 to 16,000 links.
printf "\n| %-24s | %-9s | %-9s | %-9s |\n" "-instantiate (user s)" orvex earlier gringo | tee -a "$out/results.md"
printf "|%s|\n" "--------------------------|-----------|-----------|-----------" | tee -a "$out/results.md"
for n in 1000 2000 4000 8000 16000; do
  f=$out/inputs/chain$n
  chain "$n" "$f.dl" "$f.lp"
  o=$(user_best "$orvex" -silent -instantiate "$f.dl")
  b=-
  [ -n "$baseline" ] && b=$(user_best "$baseline" -silent -instantiate "$f.dl")
  c=-
  [ -n "$clingo" ] && c=$(user_best "$clingo" --mode=gringo --text "$f.lp")
  printf "| %-24s | %-9s | %-9s | %-9s |\n" "chain, $n links" "$o" "$b" "$c" | tee -a "$out/results.md"
done

# ham-120 as the generator benchmark makes it.
python3 "$here/../generator/gen.py" "$out/inputs" > /dev/null
o=$(user_best "$orvex" -silent -n=1 "$out/inputs/ham-120-s5.dl")
b=-
[ -n "$baseline" ] && b=$(user_best "$baseline" -silent -n=1 "$out/inputs/ham-120-s5.dl")
c=-
[ -n "$clingo" ] && c=$(user_best "$clingo" -n 1 "$out/inputs/ham-120-s5.lp")
printf "| %-24s | %-9s | %-9s | %-9s |\n" "ham-120 (user s)" "$o" "$b" "$c" | tee -a "$out/results.md"
