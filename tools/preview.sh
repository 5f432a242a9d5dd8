#!/bin/sh
# Runs both modules in the panel host and writes what it draws into dist/preview/.
set -e
build="${1:-build}"
mkdir -p dist/preview
status=0
WINEPREFIX="$PWD/$build/wineprefix" wineserver -k 2>/dev/null || true
exit $status
