#!/bin/sh
# Runs a program on Wine's DirectSound playing into a WAVE file, then checks
# that the recording holds the ignitor's two clicks.
# Arguments: wine-run, work folder, program and its arguments.
set -e
wine_run=$1 work=$2
shift 2
here=$(dirname "$0")
"$here/../../tools/with-alsa-file-sink.sh" "$work" "$wine_run" "$@"
test -s "$work/OUT.wav" || { echo "no recording at $work/OUT.wav"; exit 1; }
/usr/bin/python3 "$here/check_click_recording.py" "$work/OUT.wav" 2
