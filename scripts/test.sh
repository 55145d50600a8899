#!/usr/bin/env bash
# The whole test suite: a Release build and its tests, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (leak checking included)
# and the same tests again, and the verification build (the lookahead and
# the unfounded-set check compare their shortcuts with the computation in
# full) on a short run of random programs against the Release build. Every
# build turns warnings into errors.
#
#   scripts/test.sh
#
# Build folders: build/ (Release), build-sanitize/ and build-check/.
# Environment:
#   BUILD_DIR=dir             use dir, dir-sanitize and dir-check instead
#   JOBS=n                    parallel build and test jobs (default: nproc)
#   ORVEX_SKIP_DIFFERENTIAL=1 leave out the differential tests against clingo
#   CTEST_ARGS="..."          further ctest arguments, e.g. "-R e2e/"
set -u
cd "$(dirname "$0")/.." || exit 2

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest_args=(--output-on-failure -j "$jobs" --timeout 900)
if [ "${ORVEX_SKIP_DIFFERENTIAL:-0}" = 1 ]; then
  ctest_args+=(-LE differential)
fi
# shellcheck disable=SC2206
ctest_args+=(${CTEST_ARGS:-})

# The suite needs the compiler, CMake, GoogleTest and clingo (the oracle of
# the differential tests); a fresh machine gets whatever is missing.
need=()
command -v cmake >/dev/null || need+=(cmake)
{ command -v g++ && command -v make; } >/dev/null || need+=(build-essential)
command -v python3 >/dev/null || need+=(python3)
command -v clingo >/dev/null || need+=(gringo)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "=== installing: ${need[*]}"
  sudo=$(command -v sudo || true)
  $sudo apt-get update -qq && $sudo apt-get install -y -qq "${need[@]}" >/dev/null || {
    echo "=== could not install ${need[*]}"
    exit 1
  }
fi

status=0
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "=== $name: configure and build ($dir)"
  if ! cmake -S . -B "$dir" "$@" >/dev/null || ! cmake --build "$dir" -j "$jobs"; then
    echo "=== $name: BUILD FAILED"
    status=1
    return
  fi
  echo "=== $name: tests"
  if ctest --test-dir "$dir" "${ctest_args[@]}"; then
    echo "=== $name: all tests passed"
  else
    echo "=== $name: TESTS FAILED"
    status=1
  fi
}

start=$SECONDS
build=${BUILD_DIR:-build}
run_suite "Release" "$build" -DCMAKE_BUILD_TYPE=Release -DORVEX_SANITIZE=OFF -DORVEX_WERROR=ON
# Its kept lookaheads follow the bounds of every aggregate, small sets too
# (the Release build reads their values instead).
run_suite "Sanitizers (ASan+UBSan)" "$build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_SANITIZE=ON \
  -DORVEX_WERROR=ON -DORVEX_DETECT_LEAKS=ON -DORVEX_SMALL_AGGREGATE_SET=0
# The verification build: only the binary, on random programs of the
# presets where its checks have most to compare and on search programs
# (about a minute); any difference from the Release build, or an abort of
# a check, fails.
verify() {
  local dir=$1
  echo "=== Verification build: configure and build ($dir)"
  if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVEX_SANITIZE=OFF -DORVEX_WERROR=ON -DORVEX_TESTS=OFF \
      -DORVEX_LOOKAHEAD_CHECK=ON -DORVEX_UNFOUNDED_CHECK=ON >/dev/null ||
    ! cmake --build "$dir" -j "$jobs" --target orvex; then
    echo "=== Verification build: BUILD FAILED"
    status=1
    return
  fi
  if [ ! -x "$build/orvex" ]; then
    echo "=== Verification build: no Release binary to compare with"
    status=1
    return
  fi
  echo "=== Verification build: random programs"
  local preset ok=1
  for preset in all head-cycles aggregates aggregate-loops weak; do
    python3 tests/differential/samebuild.py --old "$build/orvex" --new "$dir/orvex" --preset "$preset" \
      --count 200 --seed 11 --sets "|-stats++" || ok=0
  done
  python3 tests/differential/samebuild.py --old "$build/orvex" --new "$dir/orvex" --searches 200 --seed 11 \
    --sets "|-stats++" || ok=0
  if [ $ok = 1 ]; then
    echo "=== Verification build: all runs identical"
  else
    echo "=== Verification build: DIFFERENCES"
    status=1
  fi
}
verify "$build-check"
echo "=== total time: $((SECONDS - start)) s"
if [ $status -eq 0 ]; then
  echo "=== ALL PASSED"
else
  echo "=== FAILURES (see above)"
fi
exit $status
