#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ file of src/ and tests/ is formatted as the committed
# .clang-format says. Lists the files that are not and the command that
# formats them; skipped (status 77) when clang-format is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "format check: needs clang-format (apt-get install clang-format)" >&2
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
