#!/bin/sh
# Runs a program on Wine's DirectSound playing into a WAVE file, then checks
# the recording with a Python checker, which gets the file first.
# Usage: run_recorded.sh WORK CHECKER [CHECKER ARGUMENTS...] -- WINE-RUN PROGRAM [ARGUMENTS...]
set -e
work=$1 checker=$2
shift 2
checks=""
while [ "$1" != -- ]; do
  checks="$checks $1"
  shift
done
shift
here=$(dirname "$0")
"$here/../../tools/with-alsa-file-sink.sh" "$work" "$@"
test -s "$work/OUT.wav" || { echo "no recording at $work/OUT.wav"; exit 1; }
# shellcheck disable=SC2086 # the checker's arguments are plain words
/usr/bin/python3 "$checker" "$work/OUT.wav" $checks
