# Tessarine: `make run` opens the program's window, `make test` builds and runs every test.
# Both install missing system packages first (scripts/install-deps).
# `make test-sanitize` builds and runs the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of its own.

BUILD ?= build
JOBS ?= $(shell nproc)
# Arguments for the program (`make run ARGS=--new`); none by default.
ARGS ?=
# Warnings are errors in every build the Makefile configures, not only in
# CI's: the compiler cache keys on the flags, so a CI run reuses a
# developer's objects only when both compiled with the same ones.
CMAKE_FLAGS ?=
CMAKE_FLAGS += -DTSR_WERROR=ON

.PHONY: deps configure build run test test-sanitize bench format clean

SANITIZE_BUILD ?= build-sanitize
# Test suites that open a Vulkan device or a window: the sanitizers cannot
# see into the driver, and lavapipe under them only costs time.
GPU_TESTS := ^($(shell grep -v '^\#' scripts/gpu-test-suites | paste -sd'|'))\.

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/apps/tessarine/tessarine $(ARGS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The sanitized build is clang's: its sanitized tests run in two fifths less
# time than g++'s for a sixth more compile time, and CI keeps the tree
# building with both compilers at no extra build. The libraries at -O1 with
# line tables keep the run quick while reports name files and lines; test
# code is unoptimised (cmake/tsr_library.cmake).
# A suppressed leak (the system libraries', scripts/lsan.supp) leaves no
# summary behind: the tests that read a program's standard error see its own.
# The tests run without symbolizing: LeakSanitizer matches the leaks of every
# process against the suppressions by library, and symbolizing the
# allocator's frame (inside the program, so reading its line tables) cost an
# application test process a quarter of a second. Tests that fail run once
# more, symbolized, so that their reports name files and lines; the target
# fails all the same.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
SANITIZE_CC ?= clang-19
SANITIZE_CXX ?= clang++-19
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DTSR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=$(SANITIZE_CC) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@$(SANITIZE_ENV):symbolize=0 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -E '$(GPU_TESTS)' || \
	  { echo "The failed tests again, with symbolized reports:"; \
	    $(SANITIZE_ENV):symbolize=1 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure --rerun-failed; exit 1; }

bench: deps
	@cmake -S . -B $(BUILD) -G Ninja -DTSR_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(SANITIZE_BUILD)
