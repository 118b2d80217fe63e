# The two set-up commands: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build test demo windows bench fuzz clean

all: build

deps:
	scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	NATIVE_BUILD=$(BUILD) scripts/windows-tests.sh test

demo: build
	scripts/demo.sh $(BUILD)

windows: deps
	scripts/windows-tests.sh build

bench: build
	@for b in $(BUILD)/*_bench $(BUILD)/pt3_player_measure; do [ -x "$$b" ] && "$$b"; done

# The fuzz targets, in build-fuzz/ with clang; run one with e.g.
#   build-fuzz/fuzz_zx7_unpack -max_total_time=600 fuzz-corpus/zx7
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADENZOR_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_game_tape fuzz_zx7_unpack

clean:
	rm -rf $(BUILD) build-windows build-fuzz
