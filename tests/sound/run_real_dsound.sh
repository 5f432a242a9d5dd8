#!/bin/sh
# Runs the real-DirectSound test with ALSA's default device writing a WAVE
# file, then checks the recording. Arguments: wine-run, test exe, work folder.
set -e
wine_run=$1 exe=$2 work=$3
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work/home"
cat > "$work/home/.asoundrc" <<ASOUND
pcm.!default { type file; slave.pcm "null"; file "$work/OUT.wav"; format "wav" }
ASOUND
# Wine's PulseAudio driver is skipped so that ALSA's default device is used.
HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES="winepulse.drv=d;mscoree,mshtml=" "$wine_run" "$exe"
test -s "$work/OUT.wav" || { echo "no recording at $work/OUT.wav"; exit 1; }
/usr/bin/python3 "$here/check_recording.py" "$work/OUT.wav"
