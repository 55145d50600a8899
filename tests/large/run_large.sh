#!/usr/bin/env bash
# Large inputs that must stay cheap, generated here rather than kept as files.
#
#   run_large.sh ORVEX CASE        CASE: chain | disjunction | choices | body | plan | longrule | longhead |
#                                        groundbody | setchain
#
# chain: p0(1). p1(X) :- p0(X). ... over 400,000 predicates. Grounding
#   that walks every predicate in every iteration of every component takes
#   minutes at this size, beyond the test's CTest timeout; linear grounding
#   takes seconds.
# disjunction: one disjunctive fact of 100,000 atoms under "-det" (the
#   head-cycle test and the model generator's dependency graph) and
#   "-instantiate". Run under a memory limit: head-to-head edges kept per
#   pair of head atoms would need 10^10 of them. Under "--depgraph", whose
#   listing shows those edges, the run ends with a message and status 2.
# choices: 300,000 independent disjunctions searched without heuristics
#   ("-OH-"), one choice point per level down to level 300,000. A choice
#   scan that starts from the first rule at every level takes about a
#   minute here; one that resumes where its parent level stopped, a second.
# body: rules whose bodies hold 100,000 literals, repeated ones among them.
#   Looking each literal up among those before it took a minute; a rule of
#   100,000 variables must end at once with the parser's message.
# plan: a planning problem of 100,000 actions, one of which reaches the
#   goal. Looking a name up among every declared one took minutes.
# longrule: 1,000 independent disjunctions, one rule whose body and one
#   constraint that read all of them. Kept lookahead results indexed from
#   every atom of every rule they read made each lookahead cost the rule's
#   length: minutes here, a second when indexed from the atoms assigned.
# longhead: one disjunction of 5,000 atoms, each deciding a few more: a
#   lookahead on one of them assigns nearly every atom. Keeping such
#   results needs an index entry per atom for every candidate, more memory
#   than the limit; they are not kept.
# groundbody: 100,000 disjunctions c(i) v d(i) and one rule whose body
#   reads every c(i) twice and every "not d(i)" twice, under
#   "-instantiate", "-det" and to the first answer set without heuristics.
#   Looking each ground literal up among those before it took minutes.
# setchain: SQL3 queries joining 100,000 SELECT blocks by INTERSECT, and
#   4,998 (the most the parse stack takes) by EXCEPT and by UNION; a
#   UNION chain of 50,000 ends with the parser's message. Each set
#   operation looked at every rule of the query before it: minutes here.
set -u
orvex=$1
case=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Memory limit of one run: the sanitizers reserve a huge address space, so
# they get a resident-size limit of their own instead of ulimit -v.
MEMORY_LIMIT_MB=1500
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:hard_rss_limit_mb=$MEMORY_LIMIT_MB"
else
  ulimit -v $((MEMORY_LIMIT_MB * 1024))
fi

fail() {
  echo "FAILED: $*"
  exit 1
}

# run EXPECTED_STATUS ARGS...: output in $dir/out and $dir/err.
run() {
  local want=$1
  shift
  "$orvex" "$@" > "$dir/out" 2> "$dir/err"
  local status=$?
  [ "$status" = "$want" ] || { head -c 2000 "$dir/err"; fail "$orvex $* ended with status $status, not $want"; }
  [ -s "$dir/err" ] && { head -c 2000 "$dir/err"; fail "$orvex $* wrote to standard error"; }
  return 0
}

case $case in
  chain)
    n=400000
    awk -v n=$n 'BEGIN { print "p0(1)."; for (i = 1; i < n; i++) printf "p%d(X) :- p%d(X).\n", i, i - 1 }' > "$dir/in.dl"
    run 0 -silent "$dir/in.dl"
    # One answer set holding p0(1) ... p(n-1)(1), in that order.
    expected=$(awk -v n=$n 'BEGIN { printf "{"; for (i = 0; i < n; i++) printf "%sp%d(1)", i ? ", " : "", i; print "}" }')
    [ "$(cat "$dir/out")" = "$expected" ] || fail "chain: wrong answer set ($(head -c 200 "$dir/out"))"
    ;;
  disjunction)
    n=100000
    awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) printf "%sa%d", i ? " v " : "", i; print "." }' > "$dir/in.dl"
    run 0 -silent -det "$dir/in.dl"
    [ "$(cat "$dir/out")" = "{}" ] || fail "disjunction -det: $(head -c 200 "$dir/out")"
    run 0 -silent -instantiate "$dir/in.dl"
    { echo "% Residual ground instantiation of the program:"; cat "$dir/in.dl"; echo; echo; } > "$dir/expected"
    sed -n '/^% Residual ground instantiation/,$p' "$dir/out" > "$dir/listing"
    cmp -s "$dir/listing" "$dir/expected" || fail "disjunction -instantiate: $(head -c 200 "$dir/out")"
    # The listing's graphs hold an edge for every pair of head atoms: 10^10
    # of them go beyond the 32-bit adjacency, which ends the run at once.
    "$orvex" -silent --depgraph "$dir/in.dl" > "$dir/out" 2> "$dir/err"
    status=$?
    [ "$status" = 2 ] || fail "disjunction --depgraph ended with status $status, not 2"
    [ "$(cat "$dir/err")" = "Error: The dependency graph would have more than 4294967295 edges." ] ||
      fail "disjunction --depgraph: $(head -c 200 "$dir/err")"
    ;;
  choices)
    n=300000
    echo "n(1..$n). a(X) v b(X) :- n(X)." > "$dir/in.dl"
    "$orvex" -silent -n=1 -OH- -stats "$dir/in.dl" > "$dir/out" 2> "$dir/err" || fail "choices: status $?"
    grep -qx "Choice Points             : $n" "$dir/err" || fail "choices: $(grep -i choice "$dir/err")"
    grep -qx "Maximum recursion level   : $n" "$dir/err" || fail "choices: $(grep -i recursion "$dir/err")"
    # The first choice of every level makes a(X) true.
    [ "$(grep -o 'a([0-9]*)' "$dir/out" | wc -l)" = "$n" ] || fail "choices: $(head -c 200 "$dir/out")"
    ;;
  body)
    n=100000
    # p(0..n-1) as facts, and q's body of every p(i), each twice, with
    # "not r" twice: q holds.
    awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) printf "p(%d).\n", i
      printf "q :- "; for (i = 0; i < 2 * n; i++) printf "p(%d), ", i % n; print "not r, not r." }' > "$dir/in.dl"
    run 0 -silent -filter=q "$dir/in.dl"
    [ "$(cat "$dir/out")" = "{q}" ] || fail "body: $(head -c 200 "$dir/out")"
    awk -v n=$n 'BEGIN { print "p(1)."; printf "q :- "; for (i = 0; i < n; i++) printf "%sp(X%d)", i ? ", " : "", i; print "." }' > "$dir/in.dl"
    "$orvex" -silent "$dir/in.dl" > "$dir/out" 2> "$dir/err"
    status=$?
    [ "$status" = 1 ] || fail "body with $n variables ended with status $status, not 1"
    printf '%s: line 2: Rule contains too many variables.\nAborting due to parser errors.\n' "$dir/in.dl" | cmp -s - "$dir/err" ||
      fail "body with $n variables: $(head -c 200 "$dir/err")"
    ;;
  plan)
    n=100000
    awk -v n=$n 'BEGIN { print "fluents: f."; printf "actions:"; for (i = 0; i < n; i++) printf " a%d.", i
      printf "\nalways:"; for (i = 0; i < n; i++) printf " executable a%d.", i; print " caused f after a7."
      print "goal: f? (1)" }' > "$dir/in.plan"
    run 0 -silent -FP "$dir/in.plan" < /dev/null
    grep -qx "PLAN: a7" "$dir/out" || fail "plan: $(head -c 200 "$dir/out")"
    ;;
  longrule)
    n=1000
    awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) printf "a%d v b%d.\n", i, i
      printf "p :- "; for (i = 0; i < n; i++) printf "%s%s%d", i ? ", " : "", i % 2 ? "a" : "not b", i; print "."
      printf ":- "; for (i = 0; i < n; i++) printf "%sb%d", i ? ", " : "", i; print "." }' > "$dir/in.dl"
    run 0 -silent -n=1 "$dir/in.dl"
    # One of a(i), b(i) for every i, not every b(i), and p exactly when
    # its body holds.
    tr -d '{},' < "$dir/out" | tr ' ' '\n' | awk -v n=$n '
      /^a/ { a[substr($0, 2)] = 1 } /^b/ { b[substr($0, 2)] = 1; nb++ } $0 == "p" { p = 1 }
      END { body = 1
        for (i = 0; i < n; i++) { if (a[i] + b[i] != 1) exit 1; if (i % 2 ? !a[i] : b[i]) body = 0 }
        exit (nb == n || p != body) ? 1 : 0 }' || fail "longrule: $(head -c 200 "$dir/out")"
    ;;
  longhead)
    n=5000
    awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) printf "%sa%d", i ? " v " : "", i; print "."
      for (i = 0; i < n; i++) printf "b%d :- a%d.\nc%d v d%d :- b%d.\n", i, i, i, i, i }' > "$dir/in.dl"
    run 0 -silent -n=1 "$dir/in.dl"
    # One a(i), its b(i), and one of c(i), d(i).
    grep -Eqx '\{a([0-9]+), b\1, [cd]\1\}' "$dir/out" || fail "longhead: $(head -c 200 "$dir/out")"
    ;;
  groundbody)
    n=100000
    awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) printf "c%d v d%d.\n", i, i
      printf "z :- "; for (i = 0; i < n; i++) printf "c%d, ", i; for (i = n - 1; i >= 0; i--) printf "c%d, not d%d, ", i, i
      for (i = 0; i < n; i++) printf "not d%d, ", i; print "not y." }' > "$dir/in.dl"
    run 0 -silent -instantiate "$dir/in.dl"
    # Each literal once, the positive ones first, in the order they first
    # occur; "not y" holds (y is derived by no rule) and is left out.
    awk -v n=$n 'BEGIN { print "% Residual ground instantiation of the program:"
      for (i = 0; i < n; i++) printf "c%d v d%d.\n", i, i
      printf "z :- "; for (i = 0; i < n; i++) printf "c%d, ", i; for (i = n - 1; i >= 0; i--) printf "not d%d%s", i, i ? ", " : ".\n"
      print ""; print "" }' > "$dir/expected"
    sed -n '/^% Residual ground instantiation/,$p' "$dir/out" > "$dir/listing"
    cmp -s "$dir/listing" "$dir/expected" || fail "groundbody -instantiate: $(head -c 200 "$dir/listing")"
    run 0 -silent -det "$dir/in.dl"
    [ "$(cat "$dir/out")" = "{}" ] || fail "groundbody -det: $(head -c 200 "$dir/out")"
    # The first choice of every disjunction makes c(i) true, and then z.
    run 0 -silent -n=1 -OH- "$dir/in.dl"
    awk -v n=$n 'BEGIN { printf "{"; for (i = 0; i < n; i++) printf "c%d, ", i; print "z}" }' |
      cmp -s - "$dir/out" || fail "groundbody -n=1: $(head -c 200 "$dir/out")"
    ;;
  setchain)
    printf 'r(1, 2).\nr(3, 4).\nr(1, 5).\n' > "$dir/r.dl"
    # chain OPERATOR N: SELECT a FROM r, then N more joined by OPERATOR.
    chain() {
      awk -v n="$2" -v op="$1" 'BEGIN { print "DATALOG SCHEMA r(a, b);"; printf "SELECT a FROM r"
        for (i = 0; i < n; i++) printf " %s SELECT a FROM r", op; print ";" }' > "$dir/q.sql"
    }
    chain INTERSECT 100000
    run 0 -silent -FS "$dir/r.dl" "$dir/q.sql"
    printf '1\t\t\n3\t\t\n' | cmp -s - "$dir/out" || fail "INTERSECT chain: $(head -c 200 "$dir/out")"
    chain UNION 4998
    run 0 -silent -FS "$dir/r.dl" "$dir/q.sql"
    printf '1\t\t\n3\t\t\n' | cmp -s - "$dir/out" || fail "UNION chain: $(head -c 200 "$dir/out")"
    chain EXCEPT 4998
    run 0 -silent -FS "$dir/r.dl" "$dir/q.sql"
    [ -s "$dir/out" ] && fail "EXCEPT chain: $(head -c 200 "$dir/out")"
    chain UNION 50000
    "$orvex" -silent -FS "$dir/r.dl" "$dir/q.sql" > "$dir/out" 2> "$dir/err"
    status=$?
    [ "$status" = 1 ] || fail "UNION chain of 50000 ended with status $status, not 1"
    printf '%s: line 2: memory exhausted.\nAborting due to parser errors.\n' "$dir/q.sql" | cmp -s - "$dir/err" ||
      fail "UNION chain of 50000: $(head -c 200 "$dir/err")"
    ;;
  *)
    fail "unknown case $case"
    ;;
esac
echo "passed: $case"
