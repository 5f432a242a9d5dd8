#!/bin/sh
# Builds every gauge module into dist/ and the panel host, and writes the
# previews into dist/preview/; the tests and the benchmark are test.sh's and
# bench.sh's to build.
set -e
cd "$(dirname "$0")"
tools/build-tree.sh shipped
tools/preview.py build
