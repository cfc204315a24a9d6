#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles every source file of the program as plain C++20 and POSIX.1-2008:
# GNU extensions off, against musl's C headers and libc++ instead of glibc's
# and libstdc++'s, so that a name only glibc declares is a compile error.
# Needs clang++ and the Debian packages musl-dev, libc++-dev, libc++abi-dev
# (of clang's version). Skips (status 77), saying why, when they are missing
# or when this combination of tools cannot compile the standard headers the
# sources use in that mode: then the tools fail, not the sources.
set -euo pipefail
cd "$(dirname "$0")/../.."

skip() {
  echo "strict check skipped: $*"
  exit 77
}

CXX=${CXX_STRICT:-clang++}
command -v "$CXX" >/dev/null || skip "no $CXX (apt-get install clang)"
"$CXX" --version | grep -q clang || skip "$CXX is not clang++"
musl_include=$(dirname "$(dpkg -L musl-dev 2>/dev/null | grep -m1 '/stdio.h$' || true)")
[ -f "$musl_include/stdio.h" ] || skip "no musl headers (apt-get install musl-dev)"
# libc++'s headers as this compiler finds them, so that they are of its version.
libcxx_include=$("$CXX" -stdlib=libc++ -E -v -x c++ /dev/null -o /dev/null 2>&1 |
  sed -n 's|^ *\(/.*/c++/v1\)$|\1|p' | head -n 1 || true)
version=$("$CXX" -dumpversion)
[ -f "$libcxx_include/vector" ] ||
  skip "no libc++ headers for $CXX $version (apt-get install libc++-${version%%.*}-dev libc++abi-${version%%.*}-dev)"
resource_include=$("$CXX" -print-resource-dir)/include

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# libc++ from version 19 on calls, on musl, four functions that musl declares
# only with _GNU_SOURCE. They are declared here for libc++'s sake, as system
# declarations marked deprecated: a use inside libc++ is not reported, and a
# use in a source of the program is an error, as an undeclared name would be.
mkdir "$work/include"
cat >"$work/include/bst_strict_libcxx_needs.h" <<'NEEDS'
#include <locale.h>
#include <stdarg.h>
#define BST_NOT_POSIX __attribute__((deprecated("not in POSIX.1-2008: declared for libc++ only")))
extern "C" {
BST_NOT_POSIX int vasprintf(char **, const char *, va_list);
BST_NOT_POSIX float strtof_l(const char *, char **, locale_t);
BST_NOT_POSIX double strtod_l(const char *, char **, locale_t);
BST_NOT_POSIX long double strtold_l(const char *, char **, locale_t);
}
NEEDS

strict=(-std=c++20 -fsyntax-only -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L -D_LIBCPP_HAS_MUSL_LIBC
        -nostdinc -nostdinc++ -isystem "$libcxx_include" -isystem "$resource_include" -isystem "$musl_include"
        -isystem "$work/include" -include bst_strict_libcxx_needs.h -Werror=deprecated-declarations
        -Wall -Wextra)

# The tools first: a file that includes each C++ standard header the sources
# include, and nothing of this program.
trivial=$work/standard_headers.cpp
{
  grep -ho '^#include <[a-z_]*>' src/*.cpp src/*.h | sort -u
  echo 'int main() { return 0; }'
} >"$trivial"
if ! errors=$("$CXX" "${strict[@]}" "$trivial" 2>&1); then
  first=$(grep -m1 'error:' <<<"$errors" || true)
  skip "$CXX $version with libc++ in $libcxx_include and musl cannot compile the standard headers in strict mode: ${first:-$errors}"
fi

# Each source on its own, all at once: a compile per source is most of this
# check's time, and they do not depend on each other.
check() {  # check SOURCE
  if "$CXX" "${strict[@]}" "$1"; then
    echo "strict C++20/POSIX: $1 ok"
  else
    echo "strict C++20/POSIX: $1 FAILED" >&2
    return 1
  fi
}
pids=()
for source in src/*.cpp; do
  check "$source" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status
