#!/bin/sh
# Runs a test program on an X server of its own: its synthesised clicks then
# meet only its own windows, never those of tests running beside it.
set -u
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
server=$!
tries=0
while [ ! -s "$number_file" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "cannot start Xvfb" >&2
    rm -f "$number_file"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(cat "$number_file")"
export DISPLAY
rm -f "$number_file"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
