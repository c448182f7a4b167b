# The front door: `make run` starts the desktop program, `make test` runs every test.
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-asan fuzz bench format package clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	$(BUILD)/bin/tessarel

test: build
	@bash scripts/check-format.sh
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 900

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer, halting on error.
test-asan: deps
	@[ -f build-asan/build.ninja ] || cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTESSAREL_SANITIZE=ON -DTESSAREL_BUILD_BENCH=OFF
	cmake --build build-asan
	cd build-asan && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
	  ctest --output-on-failure -j2 --timeout 1800

# Every fuzz target for FUZZ_SECONDS seconds, seeded from the samples and the test fixtures.
FUZZ_SECONDS ?= 60
fuzz:
	@bash scripts/install-deps.sh --fuzz
	@[ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAREL_FUZZ=ON
	cmake --build build-fuzz
	@bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	@bash bench/run.sh $(BUILD)

# The Debian package, build/tessarel_<version>_<arch>.deb (install it with `apt install ./build/tessarel_*.deb`).
package: build
	cd $(BUILD) && cpack -G DEB

# Formats every C++ file with the repository's .clang-format (make test fails on a difference).
format:
	@bash scripts/check-format.sh --fix

clean:
	rm -rf $(BUILD)
