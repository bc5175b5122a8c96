#!/usr/bin/env bash
# tev_generate makes an interface's C or C++ stubs again when the interface changes or one that
# it imports does, directly or through another, and leaves them alone otherwise.
# usage: rebuild_test.sh GENERATOR CMAKE_MODULE_DIR [C|CXX]
set -euo pipefail
tool=$1
modules=$2
language=${3:-C}
case $language in
  C) target=tev::tevcgen header=a.h said="C stubs" ;;
  CXX) target=tev::tevcxxgen header=a.hh said="C++ stubs" ;;
  *) echo "unknown language $language"; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/lib"
cat > "$work/a.tdf" <<'TDF'
(* IMPORTS nothing in a comment *)
INTERFACE a IMPORTS b END;
TYPE t = b.u;
TDF
cat > "$work/lib/b.tdf" <<'TDF'
INTERFACE b IMPORTS c FROM "c.tdf" END;
TYPE u = c.v;
TDF
cat > "$work/lib/c.tdf" <<'TDF'
INTERFACE c;
TYPE v = INTEGER;
TDF
cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(rebuild $language)
add_executable($target IMPORTED)
set_target_properties($target PROPERTIES IMPORTED_LOCATION "$tool")
list(APPEND CMAKE_MODULE_PATH "$modules")
include(TevGenerate)
add_library(stubs OBJECT)
tev_generate(TARGET stubs LANGUAGE $language SIDE CLIENT FILES a.tdf INCLUDE_DIRS lib)
add_custom_target(generated DEPENDS \${CMAKE_CURRENT_BINARY_DIR}/tev_generated/stubs/$header)
CMAKE

touch -d '-60 seconds' "$work/a.tdf" "$work/lib/b.tdf" "$work/lib/c.tdf"
cmake -S "$work" -B "$work/build" -G Ninja >/dev/null
build() { cmake --build "$work/build" --target generated; }
expect() { # what, output
  if ! grep -q "$1" <<<"$2"; then echo "expected '$1' in:"; echo "$2"; exit 1; fi
}

expect "Generating the $said of a" "$(build)"
expect "no work to do" "$(build)"
for import in lib/b.tdf lib/c.tdf; do
  touch "$work/$import"
  expect "Generating the $said of a" "$(build)"
  expect "no work to do" "$(build)"
done
touch "$work/a.tdf"
expect "Generating the $said of a" "$(build)"
echo "rebuilds: ok"
