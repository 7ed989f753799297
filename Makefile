# The two commands of the README, and helpers around them.
BUILD ?= build
WINBUILD ?= build-windows
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: run test build configure windows test-windows bench clean

configure:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The suite against the bundled stand-in tool.
run: build
	$(BUILD)/bin/intake_suite

# Every test: the native build, then the Windows build under wine where it can be made.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-windows

windows:
	@scripts/windows-build.sh $(WINBUILD)

test-windows:
	@scripts/windows-test.sh $(WINBUILD)

clean:
	rm -rf $(BUILD) $(WINBUILD)
