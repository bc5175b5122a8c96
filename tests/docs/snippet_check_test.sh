#!/usr/bin/env bash
# Runs the snippet check on a small tree: a faithful quote passes, and each way a quote can go
# wrong fails with a message that names the document's line.
# usage: snippet_check_test.sh CHECK
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src"
printf 'int one(void);\nint two(void) {\n  return 2;\n}\nint three(void);\n' >"$tree/src/a.c"

# Writes doc.md quoting src/a.c with the given lines as its block.
quote() {
  { echo "Some text."; echo "<!-- from ${path:-src/a.c} -->"; echo '```c'; printf '%s\n' "$@"
    echo '```'; } >"$tree/doc.md"
}
expect() {
  local want=$1 pattern=$2 output status=0
  output=$("$check" "$tree" doc.md 2>&1) || status=$?
  if [[ $want == pass && $status -ne 0 || $want == fail && $status -eq 0 ]]; then
    echo "expected the check to $want:"; cat "$tree/doc.md"; echo "$output"; exit 1
  fi
  if ! grep -q -- "$pattern" <<<"$output"; then
    echo "expected \"$pattern\" in:"; echo "$output"; exit 1
  fi
}

quote 'int two(void) {' '  return 2;' '}'
expect pass '1 quoted blocks match'
quote 'int one(void);' 'int two(void) {' '  return 2;' '}' 'int three(void);'
expect pass '1 quoted blocks match'
quote 'int two(void) {' '  return 3;' '}'
expect fail 'doc.md:2: the block quoted from src/a.c no longer matches it'
quote 'int one(void);' 'int three(void);'
expect fail 'no longer matches'
# Every drifted block is reported, not only the first.
{ cat "$tree/doc.md"; echo "<!-- from src/a.c -->"; echo '```c'; echo "int four(void);"; echo '```'; } >"$tree/two.md"
mv "$tree/two.md" "$tree/doc.md"
expect fail 'doc.md:7: the block quoted from src/a.c no longer matches it'
quote
expect fail 'no longer matches'
path=src/gone.c quote 'int one(void);'
expect fail 'doc.md:2: src/gone.c does not exist'
{ echo "<!-- from src/a.c -->"; echo "int one(void);"; } >"$tree/doc.md"
expect fail 'doc.md:2: a fenced block must follow the marker'
{ echo "<!-- from src/a.c -->"; echo '```c'; echo "int one(void);"; } >"$tree/doc.md"
expect fail 'the quoted block does not end'
echo "the snippet check passes faithful quotes and fails each drifted one"
