#!/bin/sh
# Runs a command with ALSA's default device writing a WAVE file, WORK/OUT.wav,
# and Wine's PulseAudio driver off, so that Wine's DirectSound plays into the
# file. The command is one that sets up Wine through tools/wine-env.sh
# (a build's wine-run, ./panelhost). Usage: with-alsa-file-sink.sh WORK COMMAND [ARGUMENTS...]
set -e
work=$1
shift
rm -rf "$work"
mkdir -p "$work/home"
printf 'pcm.!default { type file; slave.pcm "null"; file "%s/OUT.wav"; format "wav" }\n' "$work" \
  > "$work/home/.asoundrc"
HOME="$work/home" WINE_AUDIO=alsa "$@"
