#!/bin/sh
# Runs every fuzz target for FUZZ_SECONDS (default 60) on a copy of its seed
# corpus, and prints each target's executions and time. FUZZ_RUNS, when set,
# ends a target after that many executions instead (FUZZ_SECONDS still caps
# it); FUZZ_JOBS (default: all) is how many run at once, so that a long run
# leaves a shared machine usable. The targets are the folders of
# fuzz/corpus/, each named after its target. A crash input is kept in
# fuzz/findings/<target>/ and fails the run.
# usage: run_fuzz.sh BUILD_DIR
set -u
build=$1
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:--1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/orvane-fuzz-XXXXXX)
targets=$(ls "$here/corpus")
jobs=${FUZZ_JOBS:-$(echo "$targets" | wc -w)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
running=0
for t in $targets; do
  mkdir -p "$work/$t" "$here/findings/$t"
  cp "$here/corpus/$t/"* "$work/$t/"
  "$build/$t" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$here/findings/$t/" "$work/$t" > "$work/$t.log" 2>&1 &
  running=$((running + 1))
  # A batch at a time: plain sh cannot wait for whichever ends first.
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait
status=0
printf '%-22s %12s %8s %8s %s\n' target executions seconds corpus result
for t in $targets; do
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
  secs=$(sed -n 's/^stat::.*total_time.*: *//p' "$work/$t.log" | head -1)
  [ -n "$secs" ] || secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/$t.log")
  [ -n "$secs" ] || secs=$seconds
  corpus=$(ls "$work/$t" | wc -l)
  if grep -q -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:|deadly signal' "$work/$t.log"; then
    result="FINDING (log: $work/$t.log)"
    status=1
  else
    result="no finding"
  fi
  printf '%-22s %12s %8s %8s %s\n' "$t" "${done_runs:-?}" "$secs" "$corpus" "$result"
done
[ $status -eq 0 ] && rm -rf "$work"
rmdir "$here"/findings/* "$here/findings" 2>/dev/null
exit $status
