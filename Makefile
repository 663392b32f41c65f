# make       installs what is missing, builds the five modules into dist/ and
#            renders their previews into dist/previews/
# make test  the same, then every test: native unit tests, the same again
#            under AddressSanitizer and UndefinedBehaviorSanitizer with a
#            short run of each fuzz target, the checks of the built files
#            and the scenarios under the panel host
# make fuzz  each fuzz target for FUZZ_TIME seconds (600 unless set); a run
#            without a failure writes its figures into docs/results.md
# make release
#            the archive for panel makers, $(DIST)/kx-gauges-VERSION.zip
#            (tools/release); make test makes it too and checks it
#
# BUILD and DIST may be set to keep a second tree apart (BUILD=build-x).

BUILD ?= build
DIST  ?= dist
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

WIN      := $(BUILD)/win
NATIVE   := $(BUILD)/native
SANITIZE := $(BUILD)/sanitize
CMAKE_FLAGS := -DKX_DIST=$(abspath $(DIST)) -DCMAKE_BUILD_TYPE=Release

# The sanitized tree: modules, unit tests and fuzz targets built by clang
# with both sanitizers; the first report ends the run.
KX_SANITIZE  := -fsanitize=address,undefined;-fno-sanitize-recover=all;-fno-omit-frame-pointer
SANITIZE_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
FUZZ_TIME ?= 600

.PHONY: all setup win native sanitize previews release test fuzz
all: win previews

setup:
	@sh tools/setup

win: setup
	@cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN) -j $(JOBS)

native: setup
	@cmake -S . -B $(NATIVE) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

sanitize: setup
	@cmake -S . -B $(SANITIZE) -DCMAKE_CXX_COMPILER=clang++ "-DKX_SANITIZE=$(KX_SANITIZE)" -DKX_FUZZ=ON \
	    $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)

previews: win
	@BUILD=$(BUILD) DIST=$(DIST) tools/previews

release: win
	@/usr/bin/python3 tools/release --dist $(DIST)

test: all native sanitize release
	@ctest --test-dir $(NATIVE) -j $(JOBS) --output-on-failure
	@$(SANITIZE_ENV) ctest --test-dir $(SANITIZE) -j $(JOBS) --output-on-failure
	@ctest --test-dir $(WIN) -j $(JOBS) --output-on-failure

fuzz: sanitize
	@rm -f $(SANITIZE)/tests/fuzz/*/summary
	@$(SANITIZE_ENV) KX_FUZZ_TIME=$(FUZZ_TIME) ctest --test-dir $(SANITIZE) -L fuzz -j $(JOBS) \
	    --timeout $$(( $(FUZZ_TIME) + 300 )) --output-on-failure
	@/usr/bin/python3 tests/fuzz/record.py $(SANITIZE) $(FUZZ_TIME) $(JOBS)

# make bench  what one frame of each module and of the default panel costs,
#             how big each file is and how the live panel keeps up:
#             bench/bench.py and bench/live_bench.py print the tables and
#             write them into docs/results.md.  make test builds the bench
#             and runs its quick counts.
.PHONY: bench
bench: win native
	@/usr/bin/python3 bench/bench.py --build $(BUILD) --dist $(DIST)
