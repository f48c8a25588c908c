# The two commands of the README:
#   make demo   set up, build, turn examples/ into an installer and run it under Wine
#   make test   set up, build, run every test
# Build trees: build/native (host), build/win32 (shipped Windows programs),
# build/wintest (test programs run under Wine), build/fuzz (clang, libFuzzer).

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
MINGW := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake
FUZZ_SECONDS ?= 20

.PHONY: all setup build demo-build test demo bench clean unit-test wine-test fuzz-test

all: build

setup:
	@scripts/setup

# Configuring each tree (quietly); the build commands below name what they need of it.
CONFIGURE_WIN32 := cmake -S . -B build/win32 $(CMAKE_GEN) -DBUILD_ROLE=ship $(MINGW) -DMINGW_THREAD_MODEL=win32 >/dev/null
CONFIGURE_NATIVE := cmake -S . -B build/native $(CMAKE_GEN) -DBUILD_ROLE=native \
    -DINSTALLER_STUB=$(CURDIR)/build/win32/installer-stub.exe >/dev/null
CONFIGURE_WINTEST := cmake -S . -B build/wintest $(CMAKE_GEN) -DBUILD_ROLE=wintest $(MINGW) -DMINGW_THREAD_MODEL=posix \
    -DSHIPPED_DIR=$(CURDIR)/build/win32 >/dev/null
CONFIGURE_FUZZ := cmake -S . -B build/fuzz $(CMAKE_GEN) -DBUILD_ROLE=fuzz -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null

build: setup
	@$(CONFIGURE_WIN32)
	@cmake --build build/win32 -j $(JOBS)
	@$(CONFIGURE_NATIVE)
	@cmake --build build/native -j $(JOBS)
	@$(CONFIGURE_WINTEST)
	@cmake --build build/wintest -j $(JOBS)
	@$(CONFIGURE_FUZZ)
	@cmake --build build/fuzz -j $(JOBS)

# What the demo runs and nothing more: the stub, the tool that embeds it, and the
# driver that clicks through the installer (no test programs, no fuzzing build).
demo-build: setup
	@$(CONFIGURE_WIN32)
	@cmake --build build/win32 -j $(JOBS) --target installer-stub
	@$(CONFIGURE_NATIVE)
	@cmake --build build/native -j $(JOBS) --target mkinstaller
	@$(CONFIGURE_WINTEST)
	@cmake --build build/wintest -j $(JOBS) --target ui-driver

unit-test: build
	cd build/native && ctest --output-on-failure -j $(JOBS)

fuzz-test: build
	@mkdir -p build/fuzz/corpus
	build/fuzz/fuzz_package -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
	    build/fuzz/corpus tests/fuzz/regressions

wine-test: build
	scripts/with-display ctest --test-dir build/wintest --output-on-failure -j 2

test: unit-test fuzz-test wine-test

bench: build
	scripts/with-display bench/run

demo: demo-build
	scripts/with-display scripts/demo

clean:
	rm -rf build/native build/win32 build/wintest build/fuzz
