#!/bin/sh
# Runs a command in a Wine prefix of its own, so that it shares no
# wineserver, registry or audio device list with the tests beside it: a copy
# of the build's prefix SOURCE (its files linked, its registry files copied,
# since those are written), brought up before the command starts, off its
# output, with KEEPER (wine-run --keep).
#
# Under ctest with the build's resource file (test.sh), a test holds one of
# the run's prefix slots (ctest's resource "wineprefix", one slot a job):
# DIR/../slot-N, made and brought up by the first test that gets it and kept
# up for the next ones until ctest ends, so that the prefix's start is paid
# once a slot, not once a test. Otherwise the prefix is DIR, ended with
# everything in it once the command has ended.
# Usage: own_prefix.sh SOURCE DIR KEEPER WINE-RUN COMMAND [ARGUMENTS...]
set -e
source=$1 dir=$2 keeper=$3 wine_run=$4
shift 4

# A copy of SOURCE at $1, brought up and kept until process $2 ends.
make_prefix() {
  rm -rf "$1"
  mkdir -p "$(dirname "$1")"
  cp -al "$source" "$1"
  for reg in "$source"/*.reg; do
    cp --remove-destination "$reg" "$1/"
  done
  WINEPREFIX="$1" "$wine_run" --keep "$keeper" "$2"
}

slot=${CTEST_RESOURCE_GROUP_0_WINEPREFIX#id:}
slot=${slot%%,*}
if [ -n "$slot" ]; then
  dir=$(dirname "$dir")/slot-$slot
  # Made for this ctest run (its pid noted), or made again.
  if [ "$(cat "$dir.run" 2>/dev/null)" != "$PPID" ]; then
    make_prefix "$dir" "$PPID"
    echo "$PPID" > "$dir.run"
  fi
  export WINEPREFIX="$dir"
  exec "$@"
fi

make_prefix "$dir" $$
export WINEPREFIX="$dir"
status=0
"$@" || status=$?
"$wine_run" --end
rm -rf "$dir"
exit $status
