# A thin front for CMake. `make run` builds and starts the shell, `make test`
# builds and runs every test. Build messages go to standard error, so that
# standard output carries only what the shell prints (`make run < script.txt`).

CMAKE ?= cmake
CTEST ?= ctest
PREFIX ?= /usr/local
ARGS ?=

.PHONY: all build run test bench coverage install clean

all: build

build:
	@test -f build/CMakeCache.txt || $(CMAKE) --preset dev </dev/null >&2
	@$(CMAKE) --build --preset dev </dev/null >&2

run: build
	@./build/bst-tester $(ARGS)

# Every test twice: in the optimized build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build
	@$(CTEST) --preset dev
	@test -f build-sanitize/CMakeCache.txt || $(CMAKE) --preset sanitize </dev/null >&2
	@$(CMAKE) --build --preset sanitize </dev/null >&2
	@$(CTEST) --preset sanitize

bench:
	@bench/run_bench.sh

coverage:
	@tests/coverage.sh

# Installs PREFIX/bin/bst-tester and PREFIX/share/man/man1/bst-tester.1, staged
# under DESTDIR when it is set (cmake --install reads it from the environment).
install: build
	@DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)" >&2

clean:
	@rm -rf build build-sanitize build-release build-coverage
