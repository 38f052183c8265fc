# The bookkeeping both package checks share, sourced by them: fail records a
# failed check and goes on, missing_tool=1 notes a tool that is not there,
# and finish ends the run, with 1 when a check failed, 77 (skipped) when only
# a tool was missing, 0 otherwise.
failures=0
missing_tool=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# finish <what is checked>
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failed"
    exit 1
  fi
  [ "$missing_tool" -eq 0 ] || exit 77
  echo "$1: 0 failed"
  exit 0
}
