#!/bin/sh
# Builds everything and runs every test through ctest.
set -e
cd "$(dirname "$0")"
tools/build-tree.sh
jobs=$(tools/jobs.sh)
# A Wine prefix slot a job (tests/support/own_prefix.sh).
slots=""
i=0
while [ "$i" -lt "$jobs" ]; do
  slots="$slots${slots:+,}{\"id\":\"$i\",\"slots\":1}"
  i=$((i + 1))
done
printf '{"version":{"major":1,"minor":0},"local":[{"wineprefix":[%s]}]}\n' "$slots" > build/wineprefix-slots.json
status=0
(cd build && ctest --output-on-failure --parallel "$jobs" --resource-spec-file wineprefix-slots.json) || status=$?
build/wine-run --end
exit $status
