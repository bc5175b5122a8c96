#!/usr/bin/env bash
# The news example end to end: the client's listener is called back by the server with the
# story that the client announced.
# usage: news_test.sh <server program> <client program>
set -euo pipefail
server_program=$1
client_program=$2
work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

coproc server { exec "$server_program" 2>"$work/server.log"; }
server_pid=$server_PID
handle=
read -r -t 20 handle <&"${server[0]}" || { cat "$work/server.log" >&2; exit 1; }
[[ $handle == tev:* ]] || { echo "no binding handle from the server: '$handle'" >&2; exit 1; }

actual=$(timeout 20 "$client_program" "$handle" "TEV calls back")
[[ $actual == "heard: TEV calls back" ]] || { echo "expected the story back, got: '$actual'" >&2; exit 1; }
