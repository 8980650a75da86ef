# One-command entry points; CMake does the real work in build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build test run demo bench bench-views bench-preview bench-window bench-workshop
.PHONY: bench-pair
.PHONY: bench-align bench-bombs bench-pdf fuzz sanitize packaged-build install package clean format lint bench-press

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@bash scripts/shuffled_tests.sh $(BUILD) $(JOBS)

run: build
	@./$(BUILD)/trelmo

demo: build
	@bash scripts/install-deps.sh python3
	@bash scripts/demo.sh $(BUILD)

bench: deps
	@bash scripts/install-deps.sh libvips-tools python3-pil libjpeg-turbo-progs
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-bench trelmo-batch trelmo-views-bench
	@./$(BUILD)-bench/bench/trelmo-bench $(BENCH_ARGS)
	@./$(BUILD)-bench/bench/trelmo-views-bench $(BUILD)-bench/views-bench

# The view maker alone: 12 views of 6000 x 4000 against vips, on 8 and 2 cores.
bench-views: deps
	@bash scripts/install-deps.sh libvips-tools
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-views-bench
	@./$(BUILD)-bench/bench/trelmo-views-bench $(BUILD)-bench/views-bench

# A stereo pair's views: 2 x 12 megapixels to 12 views on 8 and 2 cores, OpenCV's SGBM beside it.
bench-pair: deps
	@bash scripts/install-deps.sh time
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-pair-bench
	@bash bench/pair_bench.sh $(BUILD)-bench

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

# The large job's peak memory in the window program against trelmo-batch, and cmp of the prints.
bench-window: deps
	@bash scripts/install-deps.sh libjpeg-turbo-progs time
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-bench trelmo-batch trelmo-window-bench
	@bash bench/window_memory.sh $(BUILD)-bench

# trelmo-align against vips: 12 frames of 6000 x 4000 RGB on 8 and 2 cores (about 1.5 GB of
# frames in build-bench/align-bench, kept for later runs).
bench-align: deps
	@bash scripts/install-deps.sh libvips-tools time util-linux
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-align-bench trelmo-align
	@./$(BUILD)-bench/bench/trelmo-align-bench $(CURDIR)/$(BUILD)-bench/align-bench

# The large job with --bleed 3 --marks --slug against the plain large job: time and peak memory.
bench-press: deps
	@bash scripts/install-deps.sh libjpeg-turbo-progs time
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-bench trelmo-batch
	@bash bench/press_bench.sh $(BUILD)-bench

# The large job as a PDF/X print against the same job as a TIFF, on 8 and 2 cores, side by side.
bench-pdf: deps
	@bash scripts/install-deps.sh time bc
	@cmake -S . -B $(BUILD)-bench -DTRELMO_BUILD_BENCH=ON -DTRELMO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target trelmo-bench trelmo-batch
	@bash bench/pdf_bench.sh $(BUILD)-bench

# The time and peak memory of trelmo-batch and trelmo-views on small files that claim huge
# images (within 512 MB each): turned, CMYK, Lab, planar, unsupported, maps of another size.
bench-bombs: build
	@bash scripts/install-deps.sh time libvips-tools python3
	@bash bench/decompression_bombs.sh $(BUILD)

# The clang build: AddressSanitizer and UndefinedBehaviorSanitizer (clang's checks enum loads and
# more that GCC's misses), warnings as errors like the GCC build; the whole suite runs again in it,
# and the fuzz targets are built in it and run for FUZZ_SHORT seconds each.
FUZZ_SHORT ?= 5
sanitize: deps
	@bash scripts/install-deps.sh clang libclang-rt-14-dev
	@cmake -S . -B $(BUILD)-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELMO_SANITIZE=ON -DTRELMO_BUILD_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp ctest --output-on-failure -j $(JOBS)
	@FUZZ_BUILD=$(BUILD)-asan BUILD_JOBS=$(JOBS) bash scripts/fuzz.sh $(FUZZ_SHORT)

# The packaged application (logs to Trelmo.log in the per-user data folder), built in
# $(BUILD)-pkg/ for `make install` and `make package` alike: Release, no tests, with the menu
# entries, icons, manual pages and completion, and Debian's hardening flags (no debugging
# information: installed programs are stripped; Release's -O3 stays).
PKG_BUILD = $(BUILD)-pkg
PACKAGE_TOOLS = python3 gzip dpkg-dev file
HARDENING = DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
PREFIX ?= /usr/local
packaged-build: deps
	@bash scripts/install-deps.sh $(PACKAGE_TOOLS)
	@cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release -DTRELMO_PACKAGED=ON \
	    -DTRELMO_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	    -DCMAKE_CXX_FLAGS="$$($(HARDENING) dpkg-buildflags --get CPPFLAGS) $$($(HARDENING) dpkg-buildflags --get CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(HARDENING) dpkg-buildflags --get LDFLAGS)" \
	    $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PKG_BUILD) -j $(JOBS)

install: packaged-build
	@cmake --install $(PKG_BUILD)

# The Debian package, $(PKG_BUILD)/trelmo_<version>-1_<arch>.deb.
package: packaged-build
	@rm -f $(PKG_BUILD)/trelmo_*.deb
	@cd $(PKG_BUILD) && cpack -G DEB

FUZZ_SECONDS ?= 60
fuzz: deps
	@bash scripts/install-deps.sh clang libclang-rt-14-dev
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# The layering (every #include against the folder rules) and the formatting, as CI checks them.
lint:
	@bash scripts/install-deps.sh clang-format python3
	@python3 scripts/check_includes.py
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h') && echo "clang-format: every file formatted"

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-pkg build-fuzz
