#!/bin/sh
# Installs what is missing, configures build/ for the cross toolchain and
# builds everything in it: the first step of build.sh, test.sh and bench.sh.
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel
