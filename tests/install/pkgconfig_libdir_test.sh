#!/usr/bin/env bash
# Configures the tree with a library directory two levels deep, as a Debian multiarch install
# has it, puts the pkg-config files where they would be installed and checks that they find the
# libraries and headers of their own tree.
# usage: pkgconfig_libdir_test.sh source-dir
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

libdir=lib/x86_64-linux-gnu
cmake -S "$source" -B "$work/build" -DBUILD_TESTING=OFF -DCMAKE_INSTALL_LIBDIR=$libdir >/dev/null
mkdir -p "$work/tree/$libdir/pkgconfig"
cp "$work/build/pkgconfig/"*.pc "$work/tree/$libdir/pkgconfig/"
export PKG_CONFIG_PATH="$work/tree/$libdir/pkgconfig"
for pc in "$work/tree/$libdir/pkgconfig/"*.pc; do
  name=$(basename "$pc" .pc)
  found=$(cd / && realpath -m "$(pkg-config --variable=libdir "$name")")
  [ "$found" = "$work/tree/$libdir" ] || { echo "$name: libdir is $found"; exit 1; }
  found=$(cd / && realpath -m "$(pkg-config --variable=includedir "$name")")
  [ "$found" = "$work/tree/include" ] || { echo "$name: includedir is $found"; exit 1; }
done
