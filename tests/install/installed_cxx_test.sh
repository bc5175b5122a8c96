#!/usr/bin/env bash
# Installs the build into a fresh prefix, moves the tree elsewhere, and builds and runs a C++
# program against the moved tree with nothing but its pkg-config flags.
# usage: installed_cxx_test.sh build-dir c++-compiler program.cpp
set -euo pipefail
build=$1 cxx=$2 program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
test -f "$work/moved/include/tev/tev.hh"
export PKG_CONFIG_PATH="$work/moved/lib/pkgconfig"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Wextra -Werror -o "$work/program" "$program" \
  $(pkg-config --cflags --libs tevcxxrun)
"$work/program"
