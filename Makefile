# Tessarine: `make run` runs the program on the example deck, `make test` builds and runs every test.
# Both install missing system packages first (scripts/install-deps).

BUILD ?= build
JOBS ?= $(shell nproc)
# The shipped example deck, unless ARGS names something else.
ARGS ?= examples/tour.md
CMAKE_FLAGS ?=
ifneq ($(CI),)
  CMAKE_FLAGS += -DTSR_WERROR=ON
endif

.PHONY: deps configure build run test bench format clean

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

bench: deps
	@cmake -S . -B $(BUILD) -G Ninja -DTSR_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
