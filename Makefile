# make       installs what is missing, builds the five modules into dist/ and
#            renders their previews into dist/previews/
# make test  the same, then every test: native unit tests, the checks of the
#            built files and the scenarios under the panel host
#
# BUILD and DIST may be set to keep a second tree apart (BUILD=build-x).

BUILD ?= build
DIST  ?= dist
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

WIN    := $(BUILD)/win
NATIVE := $(BUILD)/native
CMAKE_FLAGS := -DKX_DIST=$(abspath $(DIST)) -DCMAKE_BUILD_TYPE=Release

.PHONY: all setup win native previews test
all: win previews

setup:
	@sh tools/setup

win: setup
	@cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN) -j $(JOBS)

native: setup
	@cmake -S . -B $(NATIVE) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

previews: win
	@if [ -x tools/previews ]; then BUILD=$(BUILD) DIST=$(DIST) tools/previews; fi

test: all native
	@ctest --test-dir $(NATIVE) -j $(JOBS) --output-on-failure
	@ctest --test-dir $(WIN) -j $(JOBS) --output-on-failure

# make bench  what one frame of each module costs and how big its file is:
#             bench/bench.py prints the table of the README's performance
#             section.  make test builds the bench and runs its quick counts.
.PHONY: bench
bench: win native
	@/usr/bin/python3 bench/bench.py --build $(BUILD) --dist $(DIST)
