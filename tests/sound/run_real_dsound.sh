#!/bin/sh
# Runs the real-DirectSound test on Wine's DirectSound playing into a WAVE
# file, then checks the recording. Arguments: wine-run, test exe, work folder.
set -e
wine_run=$1 exe=$2 work=$3
here=$(dirname "$0")
"$here/../../tools/with-alsa-file-sink.sh" "$work" "$wine_run" "$exe"
test -s "$work/OUT.wav" || { echo "no recording at $work/OUT.wav"; exit 1; }
/usr/bin/python3 "$here/check_recording.py" "$work/OUT.wav"
