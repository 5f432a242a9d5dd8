#!/bin/sh
# Writes the previews into dist/preview/ by running the scenario files of
# examples/previews/: each draws its pictures (the airspeed gauge at several
# speeds and both flag states, the ignitor at OFF and IGN, the example panel,
# the airspeed gauge sweeping its scale) into dist/preview/ and checks them,
# and what the gauges do, against what it expects. Then the ignitor's click
# as heard through DirectSound.
set -e
build="${1:-build}"
out=dist/preview
mkdir -p "$out"
export PANELHOST_BUILD="$PWD/$build"

./panelhost --test examples/previews/*.scenario

# The sound goes to a WAVE file, not to a sound card the machine may lack.
./panelhost --scenario examples/previews/ignitor_click.scenario --sound "$out/ignitor_click.wav" >/dev/null

"$build/wine-run" --end
echo "previews written to $out/"
ls "$out"
