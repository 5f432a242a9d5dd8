#!/bin/sh
# Builds both gauge modules into dist/ and writes previews into dist/preview/.
set -e
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel
tools/preview.sh build
