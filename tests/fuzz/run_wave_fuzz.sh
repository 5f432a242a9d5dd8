#!/bin/sh
# Builds the chunk-walk and format-check fuzzer natively with clang (libFuzzer, ASan, UBSan)
# and runs a bounded campaign from seeds made by the test WAVE generator.
# Arguments: source root, work folder, seconds.
set -e
src=$1 work=$2 seconds=${3:-20}
mkdir -p "$work"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/sound" "$src/sound/wave_chunks.cpp" "$src/sound/wave_format.cpp" "$src/tests/fuzz/wave_chunks_fuzz.cpp" \
  -o "$work/wave_chunks_fuzz"
rm -rf "$work/seeds" "$work/corpus"
mkdir -p "$work/corpus"
/usr/bin/python3 "$src/tests/support/make_test_waves.py" "$work/seeds"
cd "$work"
./wave_chunks_fuzz -max_total_time="$seconds" -max_len=1024 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/" corpus seeds
