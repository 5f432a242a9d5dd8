#!/bin/sh
# Builds every gauge module into dist/ and the panel host, writes the
# previews into dist/preview/ and the Windows release into dist/windows/ and
# dist/panelhost-windows.zip; the tests and the benchmark are test.sh's and
# bench.sh's to build.
set -e
cd "$(dirname "$0")"
tools/build-tree.sh shipped
tools/preview.py build
tools/release.py build
