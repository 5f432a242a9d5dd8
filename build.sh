#!/bin/sh
# Builds every gauge module into dist/ and writes their previews into
# dist/preview/.
set -e
cd "$(dirname "$0")"
tools/build-tree.sh
tools/preview.py build
