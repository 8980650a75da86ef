# One-command entry points; CMake does the real work in build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build test run demo bench bench-preview bench-workshop fuzz sanitize install clean format

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@./$(BUILD)/trelmo

demo: build
	@bash scripts/demo.sh $(BUILD)

bench: deps
	@bash scripts/install-deps.sh libvips-tools python3-pil libjpeg-turbo-progs
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-bench trelmo-batch
	@./$(BUILD)-bench/bench/trelmo-bench $(BENCH_ARGS)

# The preview window's update time on the large job (BENCH_ARGS=--full makes the whole print).
bench-preview: deps
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-preview-bench
	@./$(BUILD)-bench/bench/trelmo-preview-bench $(BENCH_ARGS)

# The workshop window's live wobble preview: one update on 8 and on 2 cores.
bench-workshop: deps
	@bash scripts/install-deps.sh libvips-tools
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-workshop-bench
	@./$(BUILD)-bench/bench/trelmo-workshop-bench $(BENCH_ARGS)

sanitize: deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELMO_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp ctest --output-on-failure -j $(JOBS)

# The packaged application: logs to Trelmo.log in the per-user data folder.
PREFIX ?= /usr/local
install: deps
	@cmake -S . -B $(BUILD)-pkg -DTRELMO_PACKAGED=ON -DTRELMO_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD)-pkg -j $(JOBS)
	@cmake --install $(BUILD)-pkg

FUZZ_SECONDS ?= 60
fuzz: deps
	@bash scripts/install-deps.sh clang libclang-rt-14-dev
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-pkg build-fuzz
