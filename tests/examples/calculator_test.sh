#!/usr/bin/env bash
# The calculator example end to end: its server in one process, its client in another, over Sun
# RPC on 127.0.0.1. The client shows a result, an exception and a greeting.
# usage: calculator_test.sh <server program> <client program>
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

# The server prints its binding handle once its port listens.
coproc server { exec "$server_program" 2>"$work/server.log"; }
server_pid=$server_PID
handle=
read -r -t 20 handle <&"${server[0]}" || { cat "$work/server.log" >&2; exit 1; }
[[ $handle == tev:* ]] || { echo "no binding handle from the server: '$handle'" >&2; exit 1; }

expected=$'84 / 2 = 42\n7 / 0 raised DivisionByZero for 7\nHello, TEV'
actual=$(timeout 20 "$client_program" "$handle")
if [[ $actual != "$expected" ]]; then
  printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual" >&2
  exit 1
fi
