#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ file of src/ and tests/ is formatted as the committed
# .clang-format says. Lists the files that are not and the command that
# formats them.
#
# The committed style lays out every file alike with clang-format 14 to 19
# (Debian 12 has 14, 15, 16 and 19; Debian 13 has 19), so any of them checks
# it: the distribution's clang-format, else the newest clang-format-N. Where
# none of them is installed the check is skipped (status 77) and says why.
# CLANG_FORMAT names another to use.
set -euo pipefail
cd "$(dirname "$0")/.."

FIRST=14 LAST=19
major_of() { "$1" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9][0-9]*\).*/\1/p' | head -n 1; }
in_range() { [ -n "$1" ] && [ "$1" -ge $FIRST ] && [ "$1" -le $LAST ]; }

CLANG_FORMAT=${CLANG_FORMAT:-}
if [ -z "$CLANG_FORMAT" ]; then
  for candidate in clang-format $(seq -f 'clang-format-%g' $LAST -1 $FIRST); do
    if command -v "$candidate" >/dev/null && in_range "$(major_of "$candidate")"; then
      CLANG_FORMAT=$candidate
      break
    fi
  done
fi
if [ -z "$CLANG_FORMAT" ]; then
  found=$(command -v clang-format >/dev/null && clang-format --version || echo "none")
  echo "skipped: no clang-format of version $FIRST to $LAST (found: $found; apt-get install clang-format)"
  exit 77
fi

mapfile -t files < <(find src tests -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
# One call for every file: starting clang-format is most of its time. It
# names each file that differs in its errors ("FILE:LINE:COLUMN: error: ...").
status=0
errors=$("$CLANG_FORMAT" --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$errors" | sort -u)
if [ $status -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
  echo "$CLANG_FORMAT failed: $errors" >&2
  exit 1
fi
echo "format check: ${#files[@]} files, $("$CLANG_FORMAT" --version)"
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted: ${unformatted[*]}" >&2
  echo "to format them: $CLANG_FORMAT -i ${unformatted[*]}" >&2
  exit 1
fi
