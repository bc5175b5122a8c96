# Sourced by the examples' tests, with the server program and the client program as the test's
# arguments: a scratch directory, and every process started here stopped by its id at the end.
server_program=$1
client_program=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the server and sets `said` to the first line that it prints, which it prints once its
# port listens.
start_server() {
  coproc server { exec "$server_program" 2>"$work/server.log"; }
  pids+=("$server_PID")
  said=
  read -r -t 20 said <&"${server[0]}" || { cat "$work/server.log" >&2; exit 1; }
}
