#!/usr/bin/env bash
# The web example end to end: its server serves a page that its client and curl fetch, and its
# client fetches a page from a web server that we did not write (Python's http.server).
# usage: web_test.sh <server program> <client program>
set -euo pipefail
source "$(dirname "$0")/example_run.sh"

fail() {
  printf '%s\nexpected:\n%s\nactual:\n%s\n' "$1" "$2" "$3" >&2
  exit 1
}

page=$'<html><head><title>TEV</title></head>\n<body><p>Hello from a TEV object.</p></body></html>'

start_server
address=$said
[[ $address == http://127.0.0.1:*/index.html ]] || { echo "no address from the server: '$address'" >&2; exit 1; }

expected=$'200\nContent-Type: text/html\nContent-Length: 90\n\n'"$page"
actual=$(timeout 20 "$client_program" "$address")
[[ $actual == "$expected" ]] || fail "our client, our page:" "$expected" "$actual"

actual=$(timeout 20 curl --silent --show-error --http1.0 "$address")
[[ $actual == "$page" ]] || fail "curl, our page:" "$page" "$actual"
actual=$(timeout 20 curl --silent --show-error --http1.0 --head "$address" | tr -d '\r')
[[ $actual == $'HTTP/1.0 200 OK\nContent-Type: text/html'* ]] || fail "curl --head, our page:" "HTTP/1.0 200 OK ..." "$actual"

# A page of a web server that we did not write.
mkdir "$work/site"
printf 'plain text\n' >"$work/site/note.txt"
coproc python { exec python3 -u -m http.server --bind 127.0.0.1 --directory "$work/site" 0 2>"$work/python.log"; }
pids+=("$python_PID")
line=
read -r -t 20 line <&"${python[0]}" || { cat "$work/python.log" >&2; exit 1; }
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' <<<"$line")
[[ -n $port ]] || { echo "no port from http.server: '$line'" >&2; exit 1; }
actual=$(timeout 20 "$client_program" "http://127.0.0.1:$port/note.txt")
[[ $actual == 200$'\n'* && $actual == *$'\n\nplain text' ]] || fail "our client, their page:" "200 ... plain text" "$actual"
