# The earlier build that a comparing script needs: its first argument or
# BASELINE. Sourced as `. lib/baseline.sh "$@"`; sets `baseline`, or stops
# the script with a message naming it when there is none or it is missing.
baseline=${1:-${BASELINE:-}}
if [ -z "$baseline" ]; then
  echo "${0#"$PWD"/}: no earlier build to compare with: set BASELINE or give it as the first argument" >&2
  exit 2
fi
if [ ! -x "$baseline" ]; then
  echo "${0#"$PWD"/}: the earlier build $baseline is missing or not executable" >&2
  exit 2
fi
