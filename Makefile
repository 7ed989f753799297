# The two commands of the README, and helpers around them.
BUILD ?= build
WINBUILD ?= build-windows
CMAKE_FLAGS ?=
# ON in CI: every build of `make test` (native, sanitizers, fuzz, Windows) fails on a warning.
WARNINGS_AS_ERRORS ?= OFF
export WARNINGS_AS_ERRORS
JOBS ?= $(shell nproc)

FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 20

.PHONY: run test build configure windows test-windows bench bench-compile clean
.PHONY: stress-windows
.PHONY: test-sanitizers test-asan test-tsan fuzz-build fuzz fuzz-ci stress

configure:
	cmake -S . -B $(BUILD) -G Ninja -DINTAKE_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The suite against the bundled stand-in tool: only the two programs and their libraries are
# built, no test program.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target intake_suite jex
	$(BUILD)/bin/intake_suite

# Every test: the native build, its sanitizer builds and a short fuzz run, then the Windows
# build under wine where it can be made.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory bench-compile
	$(MAKE) --no-print-directory test-sanitizers
	$(MAKE) --no-print-directory fuzz-ci
	$(MAKE) --no-print-directory test-windows

# The native suite under AddressSanitizer with UndefinedBehaviorSanitizer, then under
# ThreadSanitizer; any report fails.
test-sanitizers: test-asan test-tsan

# ON in CI: each sanitizer build and the fuzz build are removed once they have passed, so
# that the whole of `make test` needs less free disk.
PRUNE_BUILDS ?= OFF
prune = @if [ "$(PRUNE_BUILDS)" = ON ]; then rm -rf $(1); fi

test-asan:
	scripts/sanitizers.sh address build-asan $(JOBS)
	$(call prune,build-asan)

test-tsan:
	scripts/sanitizers.sh thread build-tsan $(JOBS)
	$(call prune,build-tsan)

# libFuzzer targets (clang): `make fuzz FUZZ_SECONDS=600` by hand, a short run in `make test`.
fuzz-build:
	cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DINTAKE_BUILD_FUZZ=ON \
	  -DINTAKE_BUILD_TESTS=OFF -DINTAKE_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS)
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	fuzz/run.sh $(FUZZBUILD) $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	fuzz/run.sh $(FUZZBUILD) $(FUZZ_CI_SECONDS)
	$(call prune,$(FUZZBUILD))

# Hundreds of runs of the suite and the sample runner with random settings.
stress: build
	scripts/stress.sh $(BUILD)

windows:
	@scripts/windows-build.sh $(WINBUILD)

test-windows:
	@scripts/windows-test.sh $(WINBUILD)

# 200 parallel runs of the Windows sample runner and 100 of the suite under wine, each checked.
stress-windows: windows
	@scripts/windows-stress.sh $(WINBUILD)

# The benchmark programs compiled in the test build, so that a change cannot leave them behind
# unbuilt; skipped where the benchmark library is missing (.ci/run installs it).
bench-compile:
	@if [ -f /usr/include/benchmark/benchmark.h ]; then \
	  cmake -S . -B $(BUILD) -DINTAKE_BUILD_BENCH=ON >/dev/null && \
	  cmake --build $(BUILD) -j $(JOBS) --target bench_many_cases bench_thread_floor \
	    bench_sleeping_tests bench_static_tool bench_bare_case bench_bare_program \
	    bench_scale_cases bench_peer_gtest bench_micro; \
	else echo "bench-compile: skipped, no benchmark library (libbenchmark-dev)"; fi

# Benchmarks in build-bench/, their table printed and written to bench/RESULTS.md.
bench:
	@scripts/bench.sh

clean:
	rm -rf $(BUILD) $(WINBUILD) build-asan build-tsan $(FUZZBUILD)
