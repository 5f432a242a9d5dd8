#!/bin/sh
# Runs a command with ALSA's default device writing a WAVE file, WORK/OUT.wav,
# and Wine's PulseAudio driver off, so that Wine's DirectSound plays into the
# file. The command is one that sets up Wine through tools/wine-env.sh
# (a build's wine-run, ./panelhost). Usage: with-alsa-file-sink.sh WORK COMMAND [ARGUMENTS...]
#
# The file plugin writes the samples in the format it is fed but always
# heads them as integers; Wine mixes in floats. A plug in front converts to
# 16-bit integers, so that the file holds what its header says.
set -e
work=$1
shift
rm -rf "$work"
mkdir -p "$work/home"
printf '%s\n' \
  'pcm.!default { type plug; slave { pcm "file_sink"; format S16_LE } }' \
  "pcm.file_sink { type file; slave.pcm \"null\"; file \"$work/OUT.wav\"; format \"wav\" }" \
  > "$work/home/.asoundrc"
HOME="$work/home" WINE_AUDIO=alsa "$@"
