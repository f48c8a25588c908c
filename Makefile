# The two commands of the README:
#   make demo   set up, build, turn examples/ into an installer and run it under Wine
#   make test   set up, build, run every test
# Build trees: build/native (host), build/win32 (shipped Windows programs),
# build/wintest (test programs run under Wine), build/fuzz (clang, libFuzzer),
# build/tool (host, the tool alone, for make install).
# The tool as publishers get it:
#   make install        mkinstaller, its manual and bash completion under PREFIX (DESTDIR honoured)
#   make deb            the Debian package, in build/deb
#   make dist-windows   a ZIP with mkinstaller.exe, its manual and README, in build/dist

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
MINGW := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake
# Seconds each fuzz target runs in `make test` (ten targets).
FUZZ_SECONDS ?= 15
PREFIX ?= /usr/local

.PHONY: all setup build demo-build test demo bench bench-small clean unit-test wine-test fuzz-test
.PHONY: setup-tool tool install deb dist-windows package-test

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
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run

# A failed Wine test is not run again, with one exception that each test's command makes
# itself (scripts/rerun-if-died): a program that died without a verdict of its own.
wine-test: build
	scripts/with-display ctest --test-dir build/wintest --output-on-failure -j 2

# The Debian package installed into a root that holds only what a clean Debian has, and
# the Windows ZIP's contents.
package-test: deb dist-windows
	tests/package/installed_package_test build/deb/mkinstaller_*.deb
	tests/package/check_windows_zip.py build/dist/mkinstaller-*-windows.zip build/win32/installer-stub.exe

test: unit-test fuzz-test wine-test package-test bench-small

# Using the tool needs none of the test set-up: these targets install only the build's needs.
setup-tool:
	@scripts/setup tool

tool: setup-tool
	@$(CONFIGURE_WIN32)
	@cmake --build build/win32 -j $(JOBS) --target installer-stub
	@cmake -S . -B build/tool $(CMAKE_GEN) -DBUILD_ROLE=native -DBUILD_TESTING=OFF \
	    -DINSTALLER_STUB=$(CURDIR)/build/win32/installer-stub.exe >/dev/null
	@cmake --build build/tool -j $(JOBS)

install: tool
	DESTDIR="$(DESTDIR)" cmake --install build/tool --prefix "$(PREFIX)"

deb: setup-tool
	DEB_BUILD_OPTIONS="parallel=$(JOBS)" scripts/build-deb build/deb

dist-windows: setup-tool
	@$(CONFIGURE_WIN32)
	@cmake --build build/win32 -j $(JOBS) --target mkinstaller
	scripts/dist-windows build/win32/mkinstaller.exe build/dist

bench: build
	scripts/with-display bench/run

# Every benchmark once in its small mode (a few MiB, seconds each): a change that breaks
# a benchmark fails the tests, not the next full run.
bench-small: build
	BENCH_SMALL=1 scripts/with-display bench/run

demo: demo-build
	scripts/with-display scripts/demo

clean:
	rm -rf build/native build/win32 build/wintest build/fuzz build/tool build/deb build/dist
