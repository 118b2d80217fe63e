# The two set-up commands: `make demo` and `make test`.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build programs installable test demo install uninstall deb windows \
	dist-windows bench fuzz clean

all: build

deps:
	scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo needs the two programs alone; an install also the example's ready-made tape.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target cadenzor zx7

installable: configure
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

uninstall: installable
	DESTDIR="$(DESTDIR)" scripts/uninstall.sh $(BUILD) "$(PREFIX)"

deb: installable
	scripts/make-deb.sh $(BUILD)

windows: deps
	WINDOWS_BUILD=$(WINDOWS_BUILD) scripts/windows-tests.sh build

dist-windows: windows
	scripts/make-windows-zip.sh $(WINDOWS_BUILD)

bench: build
	@for b in $(BUILD)/*_bench $(BUILD)/pt3_player_measure; do [ -x "$$b" ] && "$$b"; done

# The fuzz targets, in build-fuzz/ with clang; run one with e.g.
#   build-fuzz/fuzz_zx7_unpack -max_total_time=600 fuzz-corpus/zx7
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADENZOR_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) build-fuzz
