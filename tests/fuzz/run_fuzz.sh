#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make fuzz`: builds the fuzz target (preset fuzz, clang++) and runs it for
# FUZZ_SECONDS (default 60), starting from the transcripts and examples and
# keeping what it finds in tests/fuzz/corpus/ (not under version control).
# Exits non-zero on any crash, leak or sanitizer report. Arguments are handed
# to CMake.
set -euo pipefail
cd "$(dirname "$0")/../.."

SECONDS_TO_RUN=${FUZZ_SECONDS:-60}
BUILD=build-fuzz
CORPUS=tests/fuzz/corpus
SEEDS=$BUILD/seeds

tools/setup.sh configure fuzz fuzz "$@" </dev/null
cmake --build --preset fuzz </dev/null >&2

# Each seed is one argument-table byte (0: no options, 1: -e, 6: -h, 9:
# --teach -e; see fuzz_shell.cpp) followed by a script.
mkdir -p "$CORPUS" "$SEEDS"
for script in tests/transcripts/*.in examples/*.txt; do
  name=$(basename "$script")
  name=${name%.*}
  args=${script%.*}.args
  byte='\000'
  if [ -f "$args" ] && grep -qx -- '--teach' "$args"; then
    byte='\011'
  elif [ -f "$args" ] && grep -qx -- '-h' "$args"; then
    byte='\006'
  elif [ -f "$args" ] && grep -qx -- '-e' "$args"; then
    byte='\001'
  fi
  { printf "$byte"; cat "$script"; } >"$SEEDS/$name"
done

# A report names files and lines only through llvm-symbolizer: that of the
# compiler's version (setup installs llvm-N among the fuzz target's
# packages), named to the sanitizers' runtime, as PATH holds it only as
# llvm-symbolizer-N.
if [ -z "${ASAN_SYMBOLIZER_PATH-}" ]; then
  symbolizer=$(clang++ -print-prog-name=llvm-symbolizer)
  if [ -x "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH=$symbolizer
  fi
fi

mkdir -p $BUILD/fuzz-artifacts
$BUILD/tests/fuzz/bst-fuzz -max_total_time="$SECONDS_TO_RUN" -dict=tests/fuzz/shell.dict -max_len=8192 \
  -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$BUILD/fuzz-artifacts/ \
  "$CORPUS" "$SEEDS"
