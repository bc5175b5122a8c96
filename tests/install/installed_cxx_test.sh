#!/usr/bin/env bash
# Installs the build into a fresh prefix, moves the tree elsewhere, and builds and runs a C++
# program against the moved tree twice, as a user outside this tree would: once with
# find_package(tev) and once with nothing but its pkg-config flags. The program's directory has
# a blank in its name, and no TEV_ variable of the caller reaches either build.
# usage: installed_cxx_test.sh build-dir c++-compiler program.cpp
set -euo pipefail
build=$1 cxx=$2 program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved tree"
prefix="$work/moved tree"
test -f "$prefix/include/tev/tev.hh"

project="$work/user project"
mkdir "$project"
cp "$program" "$project/program.cpp"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(user_program CXX)
find_package(tev REQUIRED)
add_executable(program program.cpp)
target_compile_features(program PRIVATE cxx_std_17)
target_link_libraries(program PRIVATE tev::tevcxxrun)
CMAKE

# Runs its arguments without any TEV_ variable of ours.
unset_ours=()
while IFS='=' read -r name _; do
  [[ $name == TEV_* ]] && unset_ours+=(-u "$name")
done < <(env)
plain() { env "${unset_ours[@]}" "$@"; }

plain cmake -S "$project" -B "$project/build with cmake" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
plain cmake --build "$project/build with cmake" >/dev/null
plain "$project/build with cmake/program"

flags_text=$(plain env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs tevcxxrun)
# The flags are split where pkg-config quotes them, so a prefix with a blank survives.
flags=()
eval "flags=($flags_text)"
(cd "$project" && plain "$cxx" -std=c++17 -Wall -Wextra -Werror -o "built with pkg-config" \
  program.cpp "${flags[@]}")
plain "$project/built with pkg-config"
