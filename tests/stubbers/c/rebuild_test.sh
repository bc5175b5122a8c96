#!/usr/bin/env bash
# tev_generate makes an interface's stubs again when the interface changes or one that it
# imports does, and leaves them alone otherwise.
# usage: rebuild_test.sh TEVCGEN CMAKE_MODULE_DIR
set -euo pipefail
tool=$1
modules=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/a.tdf" <<'TDF'
INTERFACE a IMPORTS b END;
TYPE t = b.u;
TDF
cat > "$work/b.tdf" <<'TDF'
INTERFACE b;
TYPE u = INTEGER;
TDF
cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(rebuild C)
add_executable(tev::tevcgen IMPORTED)
set_target_properties(tev::tevcgen PROPERTIES IMPORTED_LOCATION "$tool")
list(APPEND CMAKE_MODULE_PATH "$modules")
include(TevGenerate)
add_library(stubs OBJECT)
tev_generate(TARGET stubs LANGUAGE C SIDE CLIENT FILES a.tdf)
add_custom_target(generated DEPENDS \${CMAKE_CURRENT_BINARY_DIR}/tev_generated/stubs/a.h)
CMAKE

touch -d '-60 seconds' "$work/a.tdf" "$work/b.tdf"
cmake -S "$work" -B "$work/build" -G Ninja >/dev/null
build() { cmake --build "$work/build" --target generated; }
expect() { # what, output
  if ! grep -q "$1" <<<"$2"; then echo "expected '$1' in:"; echo "$2"; exit 1; fi
}

expect "Generating the C stubs of a" "$(build)"
expect "no work to do" "$(build)"
touch "$work/b.tdf"
expect "Generating the C stubs of a" "$(build)"
expect "no work to do" "$(build)"
touch "$work/a.tdf"
expect "Generating the C stubs of a" "$(build)"
echo "rebuilds: ok"
