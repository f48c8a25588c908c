# The two commands of the README:
#   make demo   set up, build, turn examples/ into an installer and run it under Wine
#   make test   set up, build, run every test
# Build trees: build/native (host), build/win32 (shipped Windows programs),
# build/wintest (test programs run under Wine), build/fuzz (clang, libFuzzer).

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
MINGW := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake
# Seconds each fuzz target runs in `make test` (eight targets).
FUZZ_SECONDS ?= 15

.PHONY: all setup build test demo bench clean unit-test wine-test fuzz-test

all: build

setup:
	@scripts/setup

build: setup
	@cmake -S . -B build/win32 $(CMAKE_GEN) -DBUILD_ROLE=ship $(MINGW) -DMINGW_THREAD_MODEL=win32 >/dev/null
	@cmake --build build/win32 -j $(JOBS)
	@cmake -S . -B build/native $(CMAKE_GEN) -DBUILD_ROLE=native -DINSTALLER_STUB=$(CURDIR)/build/win32/installer-stub.exe >/dev/null
	@cmake --build build/native -j $(JOBS)
	@cmake -S . -B build/wintest $(CMAKE_GEN) -DBUILD_ROLE=wintest $(MINGW) -DMINGW_THREAD_MODEL=posix \
	    -DSHIPPED_DIR=$(CURDIR)/build/win32 >/dev/null
	@cmake --build build/wintest -j $(JOBS)
	@cmake -S . -B build/fuzz $(CMAKE_GEN) -DBUILD_ROLE=fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build/fuzz -j $(JOBS)

unit-test: build
	cd build/native && ctest --output-on-failure -j $(JOBS)

fuzz-test: build
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run

wine-test: build
	scripts/with-display ctest --test-dir build/wintest --output-on-failure -j 2

test: unit-test fuzz-test wine-test

bench: build
	scripts/with-display bench/run

demo: build
	scripts/with-display scripts/demo

clean:
	rm -rf build/native build/win32 build/wintest build/fuzz
