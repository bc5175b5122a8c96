#!/usr/bin/env bash
# The news example end to end: the server publishes its service by name, the client looks it up,
# and the client's listener is called back by the server with the story that the client announced.
# usage: news_test.sh <server program> <client program>
set -euo pipefail
source "$(dirname "$0")/example_run.sh"

# Both programs find each other through a binding directory of their own.
export TEV_BINDING_DIRECTORY=$work/binding
mkdir "$TEV_BINDING_DIRECTORY"

start_server
[[ $said == "published news.example desk" ]] || { echo "the server did not publish: '$said'" >&2; exit 1; }

actual=$(timeout 20 "$client_program" "TEV calls back")
[[ $actual == "heard: TEV calls back" ]] || { echo "expected the story back, got: '$actual'" >&2; exit 1; }

# Without the publication the client finds nothing and says so.
rm "$TEV_BINDING_DIRECTORY"/*
if missing=$(timeout 20 "$client_program" "lost" 2>&1); then
  echo "the client ran without a published service: '$missing'" >&2; exit 1
fi
[[ $missing == "no news service published as news.example desk" ]] ||
  { echo "unexpected complaint: '$missing'" >&2; exit 1; }
