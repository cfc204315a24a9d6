#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up what a target of the Makefile needs, then configures its build
# folder when that is due. The Makefile, .ci/run, tests/coverage.sh and
# tests/fuzz/run_fuzz.sh all go through it.
#
#   tools/setup.sh packages TARGET...                 the packages only
#   tools/setup.sh configure TARGET PRESET [ARG...]   the packages, then PRESET's
#                                                     folder, ARGs handed to CMake
#   tools/setup.sh build PRESET [ARG...]              cmake --build --preset PRESET,
#                                                     without ninja's "no work to do"
#
# TARGET is one of: run test clang portable fuzz coverage bench.
#
# Packages (Debian's): one that is missing is installed when this runs as root
# with apt-get (apt-get update once, then one apt-get install; the reason for
# each package is said on standard error); empty package lists, as a fresh
# container has them, are updated before anything is looked up in them.
# Anywhere else the one `apt-get install` line that brings them is printed
# (after `apt-get update &&` where the lists are empty) and the script stops.
# A package build never installs anything: with DEB_HOST_ARCH or DEB_BUILD_OPTIONS set
# (dpkg-buildpackage sets the first), with DESTDIR set (a staged install) or
# with BST_SETUP_INSTALL=no, root gets the line as well, for the build's own
# dependencies. The compiler-bound packages (libc++, the sanitizer and
# libFuzzer runtimes, llvm's symbolizer) are those of the installed clang's
# major version. Without dpkg (another system) only the commands are looked
# for. Whatever fails, the last line says what.
#
# Configuring: the build folder keeps, next to CMake's cache, a stamp of what
# the last successful configure was given: the preset, the arguments, the
# presets file, the compiler variables of the environment and the state of
# the target's packages. Whenever that differs, or the last configure failed
# (it leaves no stamp), the cache is deleted and the folder configured afresh,
# so that a new argument, an argument taken away and a package installed since
# all take effect, and a failed configure never sticks.
set -eEuo pipefail
cd "$(dirname "$0")/.."

say() { printf 'setup: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 1
}
# A command that fails where no message was foreseen still ends the run with
# one line that names it (once: not again in each subshell it ends).
trap 'status=$?; [ "$BASHPID" = "$$" ] && say "failed (status $status): $BASH_COMMAND, line $LINENO of tools/setup.sh"' ERR

# ---- What each target needs -----------------------------------------------------

# Why each package is wanted, for the message that installs it.
reason() {
  case $1 in
    g++) echo "a C++20 compiler" ;;
    cmake | ninja-build | make) echo "the build" ;;
    python3) echo "the test scripts" ;;
    libgtest-dev) echo "the unit tests" ;;
    valgrind) echo "memcheck of the program" ;;
    musl-dev) echo "the strict C++20 and POSIX check of the sources" ;;
    clang) echo "the strict check and the clang builds" ;;
    clang-format*) echo "the format check of the C++ sources" ;;
    libc++-*-dev | libc++abi-*-dev) echo "clang's C++ library, for the strict check and the libc++ build" ;;
    libclang-rt-*-dev) echo "clang's sanitizer and libFuzzer runtimes" ;;
    llvm-*) echo "llvm-symbolizer, so that a crash the fuzzer finds shows file names and lines" ;;
    gcovr) echo "the coverage report" ;;
    libbenchmark-dev) echo "the micro-benchmarks" ;;
    graphviz) echo "the check that the teaching mode's DOT export lays out as the tree" ;;
    librsvg2-bin) echo "the check that the teaching mode's SVG export renders" ;;
    *) echo "$1" ;;
  esac
}

# The major version of clang: the installed one, else the one apt would
# install; empty when neither is known (apt-cache finds nothing in empty
# package lists).
clang_major() {
  if command -v clang >/dev/null 2>&1; then
    clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1
  elif command -v apt-cache >/dev/null 2>&1; then
    { apt-cache depends clang 2>/dev/null || true; } | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}

# Sets CLANG_MAJOR (and FORMAT_PACKAGE) when one of the targets needs clang's
# packages; looking them up is left out for the others, as it may ask apt.
find_clang_major() {
  local target
  for target in "$@"; do
    case $target in
      run | bench) ;;
      *)
        update_empty_lists
        CLANG_MAJOR=$(clang_major)
        find_format_package
        return
        ;;
    esac
  done
}

# The clang-format that the format check runs (tests/format_check.sh takes
# any of versions 14 to 19, on which the committed style agrees): one that is
# installed, else the distribution's own (clang-format is 14 on Debian 12 and
# 19 on Debian 13), where it has one.
FORMAT_PACKAGES="clang-format clang-format-14 clang-format-15 clang-format-16 clang-format-17 clang-format-18
  clang-format-19"
find_format_package() {
  if have_dpkg; then
    # shellcheck disable=SC2086
    FORMAT_PACKAGE=$(installed_versions $FORMAT_PACKAGES | head -n 1 | cut -d' ' -f1)
    [ -n "$FORMAT_PACKAGE" ] && return
  fi
  FORMAT_PACKAGE=clang-format
  command -v apt-cache >/dev/null 2>&1 && apt-cache show --no-all-versions "$FORMAT_PACKAGE" >/dev/null 2>&1 &&
    return
  FORMAT_PACKAGE=
}

# The packages TARGET needs, one a line. With `clang` among them, the
# compiler-bound names are those of CLANG_MAJOR (left out while it is unknown:
# the second round, after clang is installed, adds them).
packages_of() {
  local base=(make cmake ninja-build)
  command -v "${CXX:-c++}" >/dev/null 2>&1 || base+=(g++)
  local libcxx=() rt=()
  if [ -n "$CLANG_MAJOR" ]; then
    libcxx=("libc++-$CLANG_MAJOR-dev" "libc++abi-$CLANG_MAJOR-dev")
    rt=("libclang-rt-$CLANG_MAJOR-dev" "llvm-$CLANG_MAJOR")
  fi
  local tests=(python3 libgtest-dev valgrind musl-dev clang "${libcxx[@]}" graphviz librsvg2-bin
    ${FORMAT_PACKAGE:+"$FORMAT_PACKAGE"})
  printf '%s\n' "${base[@]}"
  case $1 in
    run) ;;
    test | clang) printf '%s\n' "${tests[@]}" ;;
    coverage) printf '%s\n' "${tests[@]}" gcovr ;;
    portable) printf '%s\n' python3 clang "${libcxx[@]}" ;;
    fuzz) printf '%s\n' clang "${rt[@]}" ;;
    bench) printf '%s\n' python3 libbenchmark-dev ;;
  esac
}

TARGETS=" run test clang portable fuzz coverage bench "
check_targets() {
  local target
  for target in "$@"; do
    [[ $TARGETS == *" $target "* ]] || die "unknown target '$target' (one of:$TARGETS)"
  done
}

# The make command of each target, for the messages: "make test, make
# test-clang and make fuzz".
make_commands() {
  local target commands=()
  for target in "$@"; do
    case $target in
      clang) commands+=("make test-clang") ;;
      *) commands+=("make $target") ;;
    esac
  done
  local text=${commands[0]} i last=$((${#commands[@]} - 1))
  for ((i = 1; i <= last; i++)); do
    if [ $i -eq $last ]; then text+=" and ${commands[i]}"; else text+=", ${commands[i]}"; fi
  done
  echo "$text"
}


have_dpkg() { command -v dpkg-query >/dev/null 2>&1; }

# "name version" for each installed package of the arguments, one a line.
installed_versions() {
  dpkg-query -W -f='${Package} ${db:Status-Abbrev} ${Version}\n' "$@" 2>/dev/null |
    awk '$2 == "ii" { print $1, $3 }' || true
}

# The command that stands for a package where there is no dpkg.
command_of() {
  case $1 in
    ninja-build) echo ninja ;;
    g++) echo "${CXX:-c++}" ;;
    cmake | make | python3 | valgrind | clang | gcovr) echo "$1" ;;
    graphviz) echo dot ;;
    librsvg2-bin) echo rsvg-convert ;;
  esac
}

# Not in a package build (see the top of this file).
package_build() { [ -n "${DEB_HOST_ARCH-}${DEB_BUILD_OPTIONS-}${DESTDIR-}" ]; }

have_apt_get() { command -v apt-get >/dev/null 2>&1; }

may_install() {
  [ "${BST_SETUP_INSTALL:-yes}" != no ] && ! package_build && [ "$(id -u)" -eq 0 ] && have_apt_get
}

updated=no
update() {
  DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 update >&2 ||
    die "apt-get update failed (see its messages above): no package can be installed"
  updated=yes
}

# Whether apt's package lists hold nothing, as in a fresh container: apt-cache
# then knows no package and apt-get can install none. Their folder is asked
# of apt (APT_CONFIG may name another).
lists_empty() {
  local LISTS=/var/lib/apt/lists/
  eval "$(apt-config shell LISTS Dir::State::lists/d 2>/dev/null || true)"
  ! compgen -G "$LISTS*_Packages*" >/dev/null
}

# Package lists that are empty are updated first, where this may install.
update_empty_lists() {
  if [ $updated = no ] && may_install && lists_empty; then
    say "apt's package lists are empty: apt-get update"
    update
  fi
}

install() {
  local package
  for package in "$@"; do
    say "installing $package: $(reason "$package")"
  done
  [ $updated = yes ] || update
  DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@" >&2 ||
    die "apt-get install $* failed (see its messages above)"
}

# The packages of the targets that are not installed, one a line.
missing_of() {
  local wanted target
  wanted=$(for target in "$@"; do packages_of "$target"; done | sort -u)
  if have_dpkg; then
    # shellcheck disable=SC2086
    comm -23 <(echo "$wanted") <(installed_versions $wanted | cut -d' ' -f1 | sort -u)
  else
    local package tool
    for package in $wanted; do
      tool=$(command_of "$package")
      if [ -n "$tool" ] && ! command -v "$tool" >/dev/null 2>&1; then
        echo "$package"
      fi
    done
  fi
}

# Makes sure every package the targets need is there, installing or saying
# what to install.
CLANG_MAJOR=
FORMAT_PACKAGE=
ensure() {
  local round missing package label needs=needs
  label=$(make_commands "$@")
  [ $# -eq 1 ] || needs=need
  find_clang_major "$@"
  for round in 1 2 3; do
    mapfile -t missing < <(missing_of "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if may_install && [ $round -lt 3 ]; then
      install "${missing[@]}"
      find_clang_major "$@"  # clang may be new: the packages of its version come next round
      continue
    fi
    may_install && die "still not installed after apt-get install: ${missing[*]}"
    have_dpkg || die "$label $needs these, not found: ${missing[*]} (install them with the system's package manager)"
    {
      echo "setup: $label $needs packages that are not installed:"
      for package in "${missing[@]}"; do
        echo "  $package: $(reason "$package")"
      done
      local update_first=
      have_apt_get && lists_empty && update_first="apt-get update && "
      if package_build; then
        echo "This is a package build, which installs nothing: add them to its build dependencies:"
      else
        echo "Install them (as root), then run $label again:"
      fi
      echo "  ${update_first}apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  done
}

# ---- Configuring ------------------------------------------------------------------

# The folder that PRESET builds in, from CMakePresets.json.
binary_dir() {
  local dir
  dir=$(awk -v name="\"$1\"" '
    /"configurePresets"/ { inside = 1 }
    /"buildPresets"/ { inside = 0 }
    inside && $1 == "\"name\":" { found = ($2 == name || $2 == name ",") }
    inside && found && $1 == "\"binaryDir\":" { gsub(/[",]/, "", $2); print $2; exit }
  ' CMakePresets.json)
  [ -n "$dir" ] || die "no configure preset named '$1' in CMakePresets.json"
  echo "${dir/\$\{sourceDir\}/$PWD}"
}

# The packages whose state the stamp of TARGET's folder holds. `make run` and
# `make test` share build/: both stamp those of test (run's are among them)
# and every clang-format, with clang's version as installed, so that neither
# configures afresh after the other.
stamp_packages() {
  local target=$1 FORMAT_PACKAGE=
  [ "$target" = run ] && target=test
  if command -v clang >/dev/null 2>&1; then
    CLANG_MAJOR=$(clang_major)
  fi
  packages_of "$target"
  case $target in
    # shellcheck disable=SC2086
    test | clang | coverage) printf '%s\n' $FORMAT_PACKAGES ;;
  esac
}

configure() {
  local target=$1 preset=$2
  shift 2
  local build stamp wanted
  build=$(binary_dir "$preset")
  stamp=$build/bst-configure.stamp
  # What the configure depends on besides the sources: a change in any of it
  # means a fresh configure.
  wanted=$(
    printf 'preset %s\n' "$preset"
    printf 'argument %q\n' "$@"
    printf 'presets %s\n' "$(cksum <CMakePresets.json)"
    printf 'environment CXX=%q CXXFLAGS=%q LDFLAGS=%q CC=%q CFLAGS=%q\n' \
      "${CXX-}" "${CXXFLAGS-}" "${LDFLAGS-}" "${CC-}" "${CFLAGS-}"
    if have_dpkg; then
      # shellcheck disable=SC2046
      installed_versions $(stamp_packages "$target") | sed 's/^/package /'
    fi
  )
  if [ -f "$stamp" ] && [ -f "$build/CMakeCache.txt" ] && [ -f "$build/build.ninja" ] &&
    [ "$(cat "$stamp")" = "$wanted" ]; then
    return 0
  fi
  if [ -f "$build/CMakeCache.txt" ] || [ -d "$build/CMakeFiles" ]; then
    say "configuring $build afresh: its arguments, packages or presets changed, or its last configure failed"
  fi
  rm -rf "$stamp" "$build/CMakeCache.txt" "$build/CMakeFiles"
  # `make run` shows CMake's warnings and errors only (CMake writes them on
  # standard error): nothing of the test tools it does not need, nor the
  # compiler checks, nor "Configuring done", which go to the folder's
  # bst-configure.log.
  local status=0
  if [ "$target" = run ]; then
    mkdir -p "$build"
    cmake --preset "$preset" "$@" </dev/null >"$build/bst-configure.log" || {
      status=$?
      say "CMake's full output: $build/bst-configure.log"
    }
  else
    cmake --preset "$preset" "$@" </dev/null >&2 || status=$?
  fi
  [ $status -eq 0 ] || die "configuring $build failed; the next make configures it afresh"
  printf '%s\n' "$wanted" >"$stamp"
}

# ---- Building -----------------------------------------------------------------------

# cmake --build, its messages on standard error; what ninja says of a build
# with nothing to do ("no work to do.", and the look at the test folders it
# makes first) is left out, so that an up-to-date `make run` shows only the
# shell.
NOTHING_DONE='ninja: no work to do\.|\[0/[0-9]+\] Re-checking globbed directories\.\.\.'
build() {
  local preset=$1
  shift
  cmake --build --preset "$preset" "$@" </dev/null 2>&1 | { grep --line-buffered -vxE "$NOTHING_DONE" || true; } >&2 ||
    die "building $(binary_dir "$preset") failed (see the messages above)"
}

# ---- Main ---------------------------------------------------------------------------

case ${1-} in
  packages)
    shift
    [ $# -gt 0 ] || die "usage: tools/setup.sh packages TARGET..."
    check_targets "$@"
    ensure "$@"
    ;;
  configure)
    shift
    [ $# -ge 2 ] || die "usage: tools/setup.sh configure TARGET PRESET [CMAKE_ARG...]"
    check_targets "$1"
    ensure "$1"
    configure "$@"
    ;;
  build)
    shift
    [ $# -ge 1 ] || die "usage: tools/setup.sh build PRESET [CMAKE_BUILD_ARG...]"
    build "$@"
    ;;
  *)
    die "usage: tools/setup.sh packages TARGET... | configure TARGET PRESET [CMAKE_ARG...] | build PRESET [ARG...]"
    ;;
esac
