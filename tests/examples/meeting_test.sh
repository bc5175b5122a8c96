#!/usr/bin/env bash
# The meeting example end to end: two guests call the threaded server at once, and each returns
# only because the other's call was served while it waited.
# usage: meeting_test.sh <server program> <client program>
set -euo pipefail
source "$(dirname "$0")/example_run.sh"

start_server
handle=$said
[[ $handle == tev:* ]] || { echo "no binding handle from the server: '$handle'" >&2; exit 1; }

# Two rounds, so that the room is seen to empty and fill again.
for round in 1 2; do
  first=$((round * 10 + 1)) second=$((round * 10 + 2))
  timeout 20 "$client_program" "$handle" $first >"$work/first" &
  first_pid=$!
  timeout 20 "$client_program" "$handle" $second >"$work/second"
  wait $first_pid
  expected="guest $first met guest $second"$'\n'"guest $second met guest $first"
  actual=$(cat "$work/first" "$work/second")
  if [[ $actual != "$expected" ]]; then
    printf 'round %s, expected:\n%s\nactual:\n%s\n' "$round" "$expected" "$actual" >&2
    exit 1
  fi
done
