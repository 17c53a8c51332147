# Thin wrapper over CMake: `make run` builds and runs the greeting, `make test` builds and tests.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test conformance bench fuzz asan tsan clean

setup:
	@scripts/setup.sh

$(BUILD)/Makefile: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/velkaro examples/hello.vkr

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

conformance: build
	@../shared/conformance/run.sh $(BUILD)/velkaro

bench: build
	@bench/run.sh $(BUILD)/velkaro

asan: setup
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# The concurrency tests under ThreadSanitizer: a race report ends the run with a failure status.
# Deep recursion is about stack room, not races, and far too slow under the sanitizer.
TSAN_ENV = TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
TSAN_SCRIPTS = $(filter-out %/deep_recursion.vkr,$(wildcard tests/scripts/concurrency/*.vkr))
tsan: setup
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target velkaro unit_tests
	@$(TSAN_ENV) tests/run_scripts.sh build-tsan/velkaro $(TSAN_SCRIPTS)
	@$(TSAN_ENV) bash tests/shell/concurrency_pool2.sh build-tsan/velkaro
	@$(TSAN_ENV) build-tsan/unit_tests --gtest_filter='PoolChunks.*:FamilyTurn.*'

FUZZ_SECONDS ?= 60
fuzz: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_FUZZ=ON -DVELKARO_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_run
	@mkdir -p fuzz/corpus && build-fuzz/fuzz_run -max_total_time=$(FUZZ_SECONDS) -timeout=10 fuzz/corpus tests/scripts

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-fuzz
