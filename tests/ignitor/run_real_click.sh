#!/bin/sh
# Runs a program under Wine with ALSA's default device writing a WAVE file,
# then checks that the recording holds the ignitor's two clicks.
# Arguments: wine-run, work folder, program and its arguments.
set -e
wine_run=$1 work=$2
shift 2
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work/home"
cat > "$work/home/.asoundrc" <<ASOUND
pcm.!default { type file; slave.pcm "null"; file "$work/OUT.wav"; format "wav" }
ASOUND
# Without PulseAudio's driver, Wine's DirectSound plays through ALSA.
HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES="winepulse.drv=d;mscoree,mshtml=" "$wine_run" "$@"
test -s "$work/OUT.wav" || { echo "no recording at $work/OUT.wav"; exit 1; }
/usr/bin/python3 "$here/check_click_recording.py" "$work/OUT.wav" 2
