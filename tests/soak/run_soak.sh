#!/bin/sh
# Runs the soak under Wine. "real": Wine's own DirectSound playing through
# ALSA into a WAVE file (PulseAudio's driver off), the whole suite. "fake":
# the fake dsound.dll beside the test, the ignitor only.
# Arguments: real|fake, wine-run, work folder, test exe.
set -e
mode=$1 wine_run=$2 work=$3 exe=$4

rm -rf "$work"
mkdir -p "$work/home"
if [ "$mode" = real ]; then
  cat > "$work/home/.asoundrc" <<ASOUND
pcm.!default { type file; slave.pcm "null"; file "$work/OUT.wav"; format "wav" }
ASOUND
  HOME="$work/home" WINEDEBUG=-all SOAK_DSOUND=real \
    WINEDLLOVERRIDES="dsound=b;winepulse.drv=d;mscoree,mshtml=" \
    "$wine_run" "$exe" --gtest_filter=-*OnFakeDirectSound
  test -s "$work/OUT.wav" || { echo "nothing reached the sound device ($work/OUT.wav)"; exit 1; }
else
  HOME="$work/home" WINEDEBUG=-all SOAK_DSOUND=fake \
    WINEDLLOVERRIDES="dsound=n;mscoree,mshtml=" \
    "$wine_run" "$exe" --gtest_filter=*OnFakeDirectSound
fi
