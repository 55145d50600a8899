#!/usr/bin/env bash
# End-to-end runner: runs orvex on one or more case folders and compares
# standard output, standard error and the exit status byte for byte.
#
#   run_e2e.sh ORVEX CASE_DIR...      check the cases
#   UPDATE=1 run_e2e.sh ORVEX CASE_DIR...
#                                     (re)write the expected_* files from the
#                                     current output (check them by hand!)
#
# A case folder holds `args` (one line of arguments, input names relative to
# the folder), the input files, `expected_stdout`, `expected_stderr`,
# `expected_status` and optionally `stdin`, `memory_limit` (a virtual
# memory limit in KB for the run), `stack_limit` (a stack limit in KB for
# the run; not applied under the sanitizers, whose frames are larger: there
# the default stack must do) and `stdout_mode` ("full": standard
# output is /dev/full; "closed": it is closed; what orvex prints is then lost
# and `expected_stdout` is empty).
# E2E_TIMEOUT (seconds, default 60) bounds each run so a hang fails the case.
# ORVEX_E2E_SANITIZED=1 (set for sanitizer builds) skips the cases with a
# memory limit: the sanitizers reserve terabytes of address space and report
# a failed allocation themselves. When every case given is skipped the exit
# status is 77.

set -u
set -f  # arguments are split on blanks but never globbed

if [ $# -lt 2 ]; then
  echo "usage: $0 ORVEX CASE_DIR..." >&2
  exit 2
fi

orvex=$1
shift
case $orvex in
  /*) ;;
  *) orvex=$PWD/$orvex ;;
esac
if [ ! -x "$orvex" ]; then
  echo "e2e: orvex binary '$orvex' is missing or not executable" >&2
  exit 2
fi

timeout_s=${E2E_TIMEOUT:-60}
update=${UPDATE:-0}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-e2e.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

failed=0
passed=0
skipped=0

# diff that always shows something useful, also for missing trailing newlines
show_diff() {
  local label=$1 expected=$2 actual=$3
  echo "--- $label differs (- expected, + actual):"
  diff -u --label "expected" --label "actual" "$expected" "$actual" | sed -n '3,200p'
}

run_case() {
  local dir=$1
  dir=${dir%/}
  # shown as <subsystem>/<case>
  local name=${dir%/*}
  name=${name##*/}/${dir##*/}
  if [ ! -f "$dir/args" ]; then
    echo "FAIL $name: no args file"
    return 1
  fi

  local line
  IFS= read -r line < "$dir/args" || true
  line=${line%$'\r'}
  local -a args=()
  read -r -a args <<< "$line"

  local input=/dev/null redirect= prefix=
  if [ -f "$dir/stdin" ]; then
    input=$dir/stdin
    redirect=" < stdin"
  fi

  local memory_limit=
  if [ -f "$dir/memory_limit" ]; then
    if [ "${ORVEX_E2E_SANITIZED:-0}" = 1 ]; then
      echo "skip $name: memory limit under the sanitizers"
      return 2
    fi
    memory_limit=$(tr -d ' \t\r\n' < "$dir/memory_limit")
    prefix="ulimit -v $memory_limit && "
  fi
  local stack_limit=
  if [ -f "$dir/stack_limit" ] && [ "${ORVEX_E2E_SANITIZED:-0}" != 1 ]; then
    stack_limit=$(tr -d ' \t\r\n' < "$dir/stack_limit")
  fi
  if [ -n "$stack_limit" ]; then prefix="${prefix}ulimit -s $stack_limit && "; fi
  local out=$work/stdout err=$work/stderr status target
  local stdout_mode=
  [ -f "$dir/stdout_mode" ] && stdout_mode=$(tr -d ' \t\r\n' < "$dir/stdout_mode")
  : > "$out"
  target=$out
  case $stdout_mode in
    full) target=/dev/full; redirect="$redirect > /dev/full" ;;
    closed) redirect="$redirect >&-" ;;
  esac
  (
    cd "$dir" || exit 2
    if [ -n "$memory_limit" ]; then ulimit -v "$memory_limit" || exit 2; fi
    if [ -n "$stack_limit" ]; then ulimit -s "$stack_limit" || exit 2; fi
    if [ "$stdout_mode" = closed ]; then exec >&-; fi
    exec timeout -k 5 "$timeout_s" "$orvex" "${args[@]}"
  ) < "$input" > "$target" 2> "$err"
  status=$?
  if [ "$status" -eq 124 ]; then
    echo "FAIL $name: no end within ${timeout_s}s (args: $line)"
    return 1
  fi

  if [ "$update" = 1 ]; then
    cp "$out" "$dir/expected_stdout"
    cp "$err" "$dir/expected_stderr"
    echo "$status" > "$dir/expected_status"
    echo "UPDATED $name (status $status) - review the expected_* files by hand"
    return 0
  fi

  local ok=1 f
  for f in expected_stdout expected_stderr expected_status; do
    if [ ! -f "$dir/$f" ]; then
      echo "FAIL $name: $f is missing (create it, or run with UPDATE=1 and review)"
      return 1
    fi
  done

  # The banner carries the build date; compare it without.
  local want_out=$work/want_stdout
  sed 's/\[build [^]]*\]/[build]/' "$dir/expected_stdout" > "$want_out"
  sed -i 's/\[build [^]]*\]/[build]/' "$out"

  local want_status
  want_status=$(tr -d ' \t\r\n' < "$dir/expected_status")
  local report=$work/report
  : > "$report"
  if ! cmp -s "$want_out" "$out"; then
    ok=0
    show_diff "stdout" "$want_out" "$out" >> "$report"
  fi
  if ! cmp -s "$dir/expected_stderr" "$err"; then
    ok=0
    show_diff "stderr" "$dir/expected_stderr" "$err" >> "$report"
  fi
  if [ "$want_status" != "$status" ]; then
    ok=0
    echo "--- exit status: expected $want_status, actual $status" >> "$report"
  fi

  if [ $ok = 1 ]; then
    echo "ok   $name"
    return 0
  fi
  echo "FAIL $name"
  echo "     command: (cd $dir && $prefix$orvex $line$redirect)"
  cat "$report"
  return 1
}

for dir in "$@"; do
  run_case "$dir"
  case $? in
    0) passed=$((passed + 1)) ;;
    2) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
done

if [ $# -gt 1 ]; then
  echo "e2e: $passed passed, $failed failed, $skipped skipped"
fi
[ $failed -eq 0 ] || exit 1
[ $passed -eq 0 ] && [ $skipped -gt 0 ] && exit 77
exit 0
