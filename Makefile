# SPDX-License-Identifier: MIT
# A thin front for CMake. `make run` builds and starts the shell, `make test`
# builds and runs every test. Build messages go to standard error, so that
# standard output carries only what the shell prints (`make run < script.txt`).
#
# Every target first runs tools/setup.sh, which installs (as root, outside a
# package build) or names the packages the target needs, and configures the target's build folder
# afresh whenever CMAKE_ARGS, the presets, the packages or a failed configure
# call for it.

CMAKE ?= cmake
CTEST ?= ctest
PREFIX ?= /usr/local
ARGS ?=
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 60

SETUP = tools/setup.sh
BUILD = tools/setup.sh build

.PHONY: all build run test test-clang portable bench counts fuzz coverage install uninstall clean

all: build

# Only the program: no test framework needed to start the shell.
build:
	@$(SETUP) configure run dev $(CMAKE_ARGS) </dev/null
	@$(BUILD) dev --target bst-tester

run: build
	@./build/bst-tester $(ARGS)

# Every test twice, warnings as errors: in the optimized build that `make run`
# builds too (its compile warnings kept, which the test compile_warnings fails
# on), then under AddressSanitizer and UndefinedBehaviorSanitizer.
test:
	@$(SETUP) configure test dev $(CMAKE_ARGS) </dev/null
	@$(BUILD) dev
	@$(CTEST) --preset dev
	@$(SETUP) configure test sanitize $(CMAKE_ARGS) </dev/null
	@$(BUILD) sanitize
	@$(CTEST) --preset sanitize

# Every test once more, built with clang++.
test-clang:
	@$(SETUP) configure clang clang $(CMAKE_ARGS) </dev/null
	@$(BUILD) clang
	@$(CTEST) --preset clang

# The program built with clang++ and libc++, through the transcripts and the
# examples.
portable:
	@$(SETUP) configure portable libcxx $(CMAKE_ARGS) </dev/null
	@$(BUILD) libcxx
	@$(CTEST) --preset libcxx

bench:
	@bench/run_bench.sh $(CMAKE_ARGS)

# The instruction counts of W1 and W4 against their bounds (bench/count_bounds.txt),
# exact whatever the machine's load: what CI holds them to.
counts:
	@bench/count_guard.sh $(CMAKE_ARGS)

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run_fuzz.sh $(CMAKE_ARGS)

coverage:
	@tests/coverage.sh $(CMAKE_ARGS)

# Installs PREFIX/bin/bst-tester (stripped), its manual page, the licence and
# the examples, staged under DESTDIR when it is set (cmake --install reads it
# from the environment). build/install_manifest.txt lists what went where,
# and build/install_destdir the DESTDIR: `make uninstall` removes just that,
# under the same DESTDIR unless another is given.
install: build
	@DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)" --strip >&2
	@printf '%s\n' "$(DESTDIR)" >build/install_destdir

uninstall:
	@DESTDIR="$(DESTDIR)" $(CMAKE) -DMANIFEST=build/install_manifest.txt -P tools/uninstall.cmake >&2

# Never needed: every target configures afresh when it has to. (build-check
# is where make test built before it shared build/ with make run.)
clean:
	@rm -rf build build-check build-guard build-sanitize build-clang build-libcxx build-release build-coverage build-fuzz
