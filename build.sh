#!/bin/sh
# Builds both gauge modules into dist/ and writes previews into dist/preview/.
set -e
cd "$(dirname "$0")"
tools/build-tree.sh
tools/preview.sh build
