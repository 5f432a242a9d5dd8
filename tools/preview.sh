#!/bin/sh
# Runs both modules in the panel host and writes what it draws and plays into
# dist/preview/: the airspeed gauge at several speeds and both flag states,
# the ignitor at OFF and IGN, the click as heard through DirectSound, the
# example panel, and the airspeed gauge sweeping its scale.
set -e
build="${1:-build}"
out=dist/preview
mkdir -p "$out"
host="./panelhost"
export PANELHOST_BUILD="$PWD/$build"
asi=dist/KVR_Q11.Asi.gau
ign=dist/wzt_sparkbox.gau

# The ignitor's sound goes to a WAVE file, not to a sound card the machine
# may lack.
work="$PWD/$build/preview-sound"
sink="tools/with-alsa-file-sink.sh $work"

# Airspeed: white needle on variable 61 (knots), red on 63 (128ths of a knot).
for knots in 0 120 250 400 650; do
  $host "$asi" --set 1=1 --set 61=$knots --set 63=$((knots * 128 * 4 / 5)) \
    --update 1 --png "$out/airspeed_${knots}kt.png" >/dev/null
done
$host "$asi" --set 1=0 --set 61=0 --set 63=0 --update 1 --png "$out/airspeed_off_flag.png" >/dev/null

# Ignitor: as loaded, then after one click.
$sink $host "$ign" --update 1 --png "$out/ignitor_off.png" >/dev/null
$sink $host "$ign" --click 28,47 --update 1 --png "$out/ignitor_ign.png" >/dev/null

# The example panel: 250 and 200 knots with the power on, the rocker at IGN
# and the pump on, so the ignition light is lit.
$sink $host --panel examples/panel.cfg --gauges dist/examples \
  --set 1=1 --set 61=250 --set 63=25600 --click 652,312 --click 723,317 \
  --update 2 --png "$out/panel.png" >/dev/null

# Both needles up the scale and back, then the power goes and the flag drops.
/usr/bin/python3 tools/airspeed_sweep.py "$host" "$asi" "$out/airspeed_sweep.gif"

# The click as Wine's DirectSound plays it.
$sink $host "$ign" --wait 300 --click 28,47 --wait 300 >/dev/null
# The file plugin leaves the sizes unset; sox writes a tidy copy.
sox --ignore-length "$work/OUT.wav" "$out/ignitor_click.wav"

"$build/wine-run" --end
echo "previews written to $out/"
ls "$out"
