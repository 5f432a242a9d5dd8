#!/bin/sh
# Builds everything and runs every test through ctest.
set -e
cd "$(dirname "$0")"
tools/build-tree.sh
jobs=$(tools/jobs.sh)
status=0
(cd build && ctest --output-on-failure --parallel "$jobs") || status=$?
build/wine-run --end
exit $status
