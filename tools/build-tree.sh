#!/bin/sh
# Installs what is missing, configures build/ for the cross toolchain and
# builds in it: the first step of build.sh, test.sh and bench.sh. With no
# target, everything (the tests and the benchmark too); with targets, those
# alone (build.sh: shipped, the modules and the host). As many jobs as the
# cores and the memory free allow (tools/jobs.sh).
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
# Ninja, which compiles a library's sources while the libraries below it are
# still being built (make waits for each in turn). A build/ that make
# configured is configured anew; its Wine prefix stays.
if [ -f build/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' build/CMakeCache.txt; then
  rm -rf build/CMakeCache.txt build/CMakeFiles
fi
cmake -G Ninja -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=""
for target in "$@"; do
  targets="$targets --target $target"
done
# A new build's Wine prefix made while the compile runs: the previews and the
# tests run in it, and making it takes some 10 s of Wine's own work.
making=""
if [ ! -f build/wineprefix/system.reg ]; then
  build/wine-run --make &
  making=$!
fi
status=0
# shellcheck disable=SC2086 # the targets are plain words
cmake --build build --parallel "$(tools/jobs.sh)" $targets || status=$?
if [ -n "$making" ] && ! wait "$making"; then
  echo "build-tree: making the Wine prefix build/wineprefix failed" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
