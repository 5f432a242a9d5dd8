#!/bin/sh
# Runs the soak under Wine. "real": Wine's own DirectSound playing through
# ALSA into a WAVE file (PulseAudio's driver off), the whole suite. "fake":
# the fake dsound.dll beside the test, the ignitor only.
# Arguments: real|fake, wine-run, work folder, test exe.
set -e
mode=$1 wine_run=$2 work=$3 exe=$4

if [ "$mode" = real ]; then
  SOAK_DSOUND=real WINE_DSOUND=wine \
    "$(dirname "$0")/../../tools/with-alsa-file-sink.sh" "$work" \
    "$wine_run" "$exe" --gtest_filter=-*OnFakeDirectSound
  test -s "$work/OUT.wav" || { echo "nothing reached the sound device ($work/OUT.wav)"; exit 1; }
else
  rm -rf "$work"
  mkdir -p "$work/home"
  HOME="$work/home" SOAK_DSOUND=fake WINE_DSOUND=fake \
    "$wine_run" "$exe" --gtest_filter=*OnFakeDirectSound
fi
