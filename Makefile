# make run: install what is missing, build, start the app.  make test: install, build, run every test.
# make package: build the Debian package k5-workspace_<version>_<arch>.deb in $(BUILD).
# make fuzz: build the libFuzzer targets (clang) in $(FUZZ_BUILD); README.md tells how to run one.
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: deps build run test package fuzz clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/k5-workspace

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  $(CURDIR)/scripts/slowest-tests $(abspath $(BUILD)); $(CURDIR)/scripts/skipped-tests $(abspath $(BUILD)); \
	  exit $$status

package: build
	cmake --build $(BUILD) --target package

fuzz: deps
	cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
