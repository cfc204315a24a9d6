#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ file of src/ and tests/ is formatted as the committed
# .clang-format says. Lists the files that are not and the command that
# formats them.
#
# The style was written for clang-format 14, and the check runs with that
# version only (clang-format-14, or a clang-format of major version 14):
# later versions lay out some constructs differently whatever the options say
# (clang-format 19 packs and indents the items of a braced list that holds an
# #if further, and takes some options that 14 refuses), so that one file would
# pass with one version and fail with another. With no clang-format 14 the
# check is skipped (status 77), saying which version it found.
set -euo pipefail
cd "$(dirname "$0")/.."

STYLE_VERSION=14
major_of() { "$1" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9][0-9]*\).*/\1/p' | head -n 1; }

CLANG_FORMAT=${CLANG_FORMAT:-}
if [ -z "$CLANG_FORMAT" ]; then
  for candidate in "clang-format-$STYLE_VERSION" clang-format; do
    if command -v "$candidate" >/dev/null && [ "$(major_of "$candidate")" = "$STYLE_VERSION" ]; then
      CLANG_FORMAT=$candidate
      break
    fi
  done
fi
if [ -z "$CLANG_FORMAT" ]; then
  found=$(command -v clang-format >/dev/null && clang-format --version || echo "no clang-format")
  echo "format check skipped: the style is checked with clang-format $STYLE_VERSION, which it was written for;" \
    "found: $found (apt-get install clang-format-$STYLE_VERSION, where the system has it)" >&2
  exit 77
fi

mapfile -t files < <(find src tests -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
unformatted=()
for file in "${files[@]}"; do
  "$CLANG_FORMAT" --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
echo "format check: ${#files[@]} files, $("$CLANG_FORMAT" --version)"
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted: ${unformatted[*]}" >&2
  echo "to format them: $CLANG_FORMAT -i ${unformatted[*]}" >&2
  exit 1
fi
