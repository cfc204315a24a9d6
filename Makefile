# A thin front for CMake. `make run` builds and starts the shell, `make test`
# builds and runs every test. Build messages go to standard error, so that
# standard output carries only what the shell prints (`make run < script.txt`).

CMAKE ?= cmake
CTEST ?= ctest
PREFIX ?= /usr/local
ARGS ?=
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 60

.PHONY: all build run test portable bench fuzz coverage install clean

all: build

# Configuring again whenever build.ninja is missing lets a build recover from
# a first configure that failed half-way.
configure = test -f $(1)/build.ninja || $(CMAKE) --preset $(2) $(CMAKE_ARGS) </dev/null >&2

# Only the program: no test framework needed to start the shell.
build:
	@$(call configure,build,dev)
	@$(CMAKE) --build --preset dev --target bst-tester </dev/null >&2

run: build
	@./build/bst-tester $(ARGS)

# Every test twice, warnings as errors: in an optimized build, then under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test:
	@$(call configure,build-check,check)
	@$(CMAKE) --build --preset check </dev/null >&2
	@$(CTEST) --preset check
	@$(call configure,build-sanitize,sanitize)
	@$(CMAKE) --build --preset sanitize </dev/null >&2
	@$(CTEST) --preset sanitize

# The program built with clang++ and libc++, through the transcripts and the
# examples.
portable:
	@$(call configure,build-libcxx,libcxx)
	@$(CMAKE) --build --preset libcxx </dev/null >&2
	@$(CTEST) --preset libcxx

bench:
	@bench/run_bench.sh

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run_fuzz.sh

coverage:
	@tests/coverage.sh

# Installs PREFIX/bin/bst-tester (stripped), its manual page and the examples,
# staged under DESTDIR when it is set (cmake --install reads it from the
# environment).
install: build
	@DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)" --strip >&2

clean:
	@rm -rf build build-check build-sanitize build-libcxx build-release build-coverage build-fuzz
