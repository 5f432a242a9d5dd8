#!/bin/sh
# Builds and runs the benchmark, then the long soak. Prints every figure.
set -e
cd "$(dirname "$0")"
tools/build-tree.sh
cpu() { grep -m1 "^$1[[:space:]]*:" /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'; }
echo "machine: $(nproc) cores, $(cpu 'model name') (family $(cpu 'cpu family'), model $(cpu model)), $(wine --version)"
# Every gauge of the build's record of modules, by paths from here (Wine reads
# an absolute Linux path as one on its C: drive).
gauges=$(tools/gauge_modules.py build --role gauge | while read -r f; do realpath --relative-to=. "$f"; done)
WINE_DSOUND=fake build/wine-run build/tools/bench/gauge_bench.exe \
  build/tools/bench/minimal.dll build/tools/bench/reference.gau $gauges
WINE_DSOUND=fake build/wine-run build/tools/bench/sound_click_bench.exe dist/wzt_sparkbox.gau
/usr/bin/python3 tools/bench/command_line_bench.py build ./panelhost dist/KVR_Q11.Asi.gau
/usr/bin/python3 tools/bench/animation_bench.py ./panelhost airspeed/previews/airspeed_sweep.scenario
/usr/bin/python3 tools/bench/scenario_suite_bench.py build ./panelhost
tools/with-alsa-file-sink.sh build/live_bench /usr/bin/python3 tools/bench/live_bench.py ./panelhost examples/panel.cfg dist/examples
tools/with-alsa-file-sink.sh build/live_bench /usr/bin/python3 tools/bench/inspector_bench.py ./panelhost examples
tools/soak.sh build
build/wine-run --end
