#!/bin/sh
# Runs a command in a Wine prefix of its own, DIR, so that it shares no
# wineserver, registry or audio device list with the tests beside it: a copy
# of the build's prefix SOURCE (its files linked, its registry files copied,
# since those are written), brought up before the command starts, off its
# output, with KEEPER (wine-run --keep), and ended with everything in it after.
# Usage: own_prefix.sh SOURCE DIR KEEPER WINE-RUN COMMAND [ARGUMENTS...]
set -e
source=$1 dir=$2 keeper=$3 wine_run=$4
shift 4
rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
cp -al "$source" "$dir"
for reg in "$source"/*.reg; do
  cp --remove-destination "$reg" "$dir/"
done
export WINEPREFIX="$dir"
"$wine_run" --keep "$keeper"
status=0
"$@" || status=$?
"$wine_run" --end
rm -rf "$dir"
exit $status
