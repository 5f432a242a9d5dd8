#!/bin/sh
# Builds and runs the benchmark, then the long soak. Prints every figure.
set -e
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(wine --version)"
WINEDLLOVERRIDES="dsound=n;mscoree,mshtml=" build/wine-run build/tools/bench/gauge_bench.exe \
  dist/KVR_Q11.Asi.gau dist/wzt_sparkbox.gau build/tools/bench/minimal.dll
tools/with-alsa-file-sink.sh build/live_bench /usr/bin/python3 tools/bench/live_bench.py ./panelhost examples/panel.cfg dist/examples
if [ -x tools/soak.sh ]; then tools/soak.sh build; fi
WINEPREFIX="$PWD/build/wineprefix" wineserver -k 2>/dev/null || true
