#!/usr/bin/env bash
# Compiles every source file of the program as plain C++20 and POSIX.1-2008:
# GNU extensions off, against musl's C headers and libc++ instead of glibc's
# and libstdc++'s, so that a name only glibc declares is a compile error.
# Needs clang++ and the Debian packages musl-dev, libc++-dev, libc++abi-dev.
set -euo pipefail
cd "$(dirname "$0")/../.."

CXX=${CXX_STRICT:-clang++}
musl_include=$(dirname "$(dpkg -L musl-dev 2>/dev/null | grep -m1 '/stdio.h$' || true)")
libcxx_include=$(ls -d /usr/lib/llvm-*/include/c++/v1 2>/dev/null | sort -V | tail -n 1 || true)
if ! command -v "$CXX" >/dev/null || [ ! -f "$musl_include/stdio.h" ] || [ ! -d "$libcxx_include" ]; then
  echo "strict check: needs clang++, musl-dev and libc++-dev (apt-get install clang musl-dev libc++-dev libc++abi-dev)" >&2
  exit 77
fi
resource_include=$("$CXX" -print-resource-dir)/include

status=0
check() {  # check SOURCE [OPTION]...
  local source=$1
  shift
  if "$CXX" -std=c++20 -fsyntax-only -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L -D_LIBCPP_HAS_MUSL_LIBC \
      -nostdinc -nostdinc++ -isystem "$libcxx_include" -isystem "$resource_include" -isystem "$musl_include" \
      -Wall -Wextra "$@" "$source"; then
    echo "strict C++20/POSIX: $source $* ok"
  else
    echo "strict C++20/POSIX: $source $* FAILED" >&2
    status=1
  fi
}
for source in src/*.cpp; do
  check "$source"
done

# The line editor again as it is built with libedit, loaded and linked in.
# Only libedit's own header is copied next to musl's: the rest of
# /usr/include is glibc's.
editline_header=/usr/include/editline/readline.h
if [ -f "$editline_header" ]; then
  headers=$(mktemp -d)
  trap 'rm -rf "$headers"' EXIT
  mkdir "$headers/editline"
  cp "$editline_header" "$headers/editline/"
  libedit=(-isystem "$headers" -DBST_HAVE_LIBEDIT -DBST_LIBEDIT_LIBRARY='"libedit.so.2"')
  check src/line_editor.cpp "${libedit[@]}"
  check src/line_editor.cpp "${libedit[@]}" -DBST_LIBEDIT_LINKED
else
  echo "strict C++20/POSIX: libedit's header is not installed; the line editor was checked without it"
fi
exit $status
