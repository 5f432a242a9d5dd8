#!/bin/sh
# The full soak of both gauges: 100,000 update and draw rounds, 10,000 clicks
# and 1,000 kill and install cycles, on Wine's DirectSound (through an ALSA
# file sink) and on the fake dsound.dll. Prints memory, handles and live
# buffers of the first cycles against the last.
# Usage: tools/soak.sh [build folder] [rounds clicks cycles]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
export SOAK_ROUNDS=${2:-100000} SOAK_CLICKS=${3:-10000} SOAK_CYCLES=${4:-1000}
exe=$build/tests/soak/with_fake_dsound/soak_test.exe
test -f "$exe" || { echo "no $exe: build first"; exit 1; }
export WINEPREFIX=$build/wineprefix
test -f "$WINEPREFIX/system.reg" || "$build/wine-run" wineboot -i
work=$build/tests/soak/full
status=0
for mode in real fake; do
  echo "== $mode dsound: $SOAK_ROUNDS rounds, $SOAK_CLICKS clicks, $SOAK_CYCLES cycles"
  sh "$here/tests/soak/run_soak.sh" $mode "$build/wine-run" "$work/$mode" "$exe" 2>&1 |
    grep -vE '^\[ +(RUN|OK) +\]|^Running main|^Note: Google' || status=1
done
"$build/wine-run" --end
exit $status
