# The two set-up commands: `make demo` and `make test`. Each target installs the Debian
# packages it needs (scripts/debian-packages.txt) and no others.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps deps-programs configure configure-programs build programs installable test \
	demo install uninstall deb windows dist-windows bench fuzz clean

all: build

# Everything `make test` needs: the programs', the tests', the Windows build's, the Debian
# package's and the fuzz targets' packages.
deps:
	scripts/install-deps.sh test windows deb fuzz

deps-programs:
	scripts/install-deps.sh

# With the tests (and benchmarks), or with the programs and their install alone.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADENZOR_TESTS=ON

# A build folder made with the tests keeps them: `make install` within `make test` reuses it.
configure-programs: deps-programs
	if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD); else 	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADENZOR_TESTS=OFF; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo needs the two programs alone; an install also the example's ready-made tape.
programs: configure-programs
	cmake --build $(BUILD) -j $(JOBS) --target cadenzor zx7

installable: configure-programs
	cmake --build $(BUILD) -j $(JOBS) --target cadenzor zx7 example_game_tape

# The fuzz targets are built, not run: one that no longer compiles fails the tests.
test: build fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	tests/packaging/install_test.sh $(BUILD)
	tests/packaging/deb_test.sh $(BUILD)
	WINDOWS_BUILD=$(WINDOWS_BUILD) NATIVE_BUILD=$(BUILD) scripts/windows-tests.sh test

demo: programs
	scripts/demo.sh $(BUILD)

install: installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what `make install` put there, as this build would install it; builds nothing.
uninstall:
	DESTDIR="$(DESTDIR)" scripts/uninstall.sh $(BUILD) "$(PREFIX)"

deb: installable
	scripts/install-deps.sh deb
	scripts/make-deb.sh $(BUILD)

windows:
	scripts/install-deps.sh windows
	WINDOWS_BUILD=$(WINDOWS_BUILD) scripts/windows-tests.sh build

dist-windows: windows
	scripts/make-windows-zip.sh $(WINDOWS_BUILD)

bench: build
	@for b in $(BUILD)/*_bench $(BUILD)/pt3_player_measure; do [ -x "$$b" ] && "$$b"; done

# The fuzz targets, in build-fuzz/ with clang; run one with e.g.
#   build-fuzz/fuzz_zx7_unpack -max_total_time=600 fuzz-corpus/zx7
fuzz:
	scripts/install-deps.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADENZOR_FUZZ=ON -DCADENZOR_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) build-fuzz
