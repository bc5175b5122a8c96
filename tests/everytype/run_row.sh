#!/usr/bin/env bash
# One row of the every-type suite: starts the server on the protocol and transports given, runs
# the client against the handles it prints, then ends the server's input. The row passes when
# both exit 0 (under AddressSanitizer that includes the leak check of each) and the server
# reported no value as bad: every value that the rows send or cut short is a good one.
#
# Usage: run_row.sh SERVER SERVER_OPTION CLIENT DATAGRAM PINFO TINFO...
#   SERVER_OPTION: one option that the server takes first, or "none"; DATAGRAM: 1 over UDP, else 0
#   EVERYTYPE_CLIENT_SECONDS: how long the client may run (60 by default)
set -u
client_seconds=${EVERYTYPE_CLIENT_SECONDS:-60}
server=$1 server_option=$2 client=$3 datagram=$4
shift 4
if [ "$server_option" != none ]; then set -- "$server_option" "$@"; fi

server_errors=$(mktemp)
trap 'rm -f "$server_errors"' EXIT
coproc SERVER { exec timeout $((client_seconds + 60)) "$server" "$@" 2>"$server_errors"; }
server_pid=$SERVER_PID
server_in=${SERVER[1]}
if ! read -r -t 30 line <&"${SERVER[0]}"; then
  echo "the server printed no handles" >&2
  kill "$server_pid" 2>/dev/null
  wait "$server_pid"
  cat "$server_errors" >&2
  exit 1
fi
read -r -a handles <<<"$line"

options=()
if [ "$datagram" = 1 ]; then options+=(--datagram); fi
timeout "$client_seconds" "$client" "${options[@]}" "${handles[@]}"
client_status=$?

exec {server_in}>&-
wait "$server_pid"
server_status=$?

cat "$server_errors" >&2
bad_values=$(grep -c "Bad value" "$server_errors")
echo "client exit status $client_status, server exit status $server_status," \
     "$bad_values bad values reported by the server"
[ "$client_status" = 0 ] && [ "$server_status" = 0 ] && [ "$bad_values" = 0 ]
