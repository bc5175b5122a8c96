#!/usr/bin/env bash
# The calculator example end to end: its server in one process, its client in another, over Sun
# RPC on 127.0.0.1. The client shows a result, an exception and a greeting.
# usage: calculator_test.sh <server program> <client program>
set -euo pipefail
source "$(dirname "$0")/example_run.sh"

start_server
handle=$said
[[ $handle == tev:* ]] || { echo "no binding handle from the server: '$handle'" >&2; exit 1; }

expected=$'84 / 2 = 42\n7 / 0 raised DivisionByZero for 7\nHello, TEV'
actual=$(timeout 20 "$client_program" "$handle")
if [[ $actual != "$expected" ]]; then
  printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual" >&2
  exit 1
fi
