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

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Every report (undefined
# behaviour is built not to recover) ends the reporting process with status 66, which fails its
# test; a server that dies so fails its test too. Time limits scale with the slower build.
SANITIZER_TIME_SCALE = 5
ASAN_ENV = ASAN_OPTIONS="halt_on_error=1:exitcode=66:detect_leaks=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=66"
asan: setup
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_SANITIZE=ON \
	  -DVELKARO_TIME_SCALE=$(SANITIZER_TIME_SCALE) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

# The concurrency and server tests under ThreadSanitizer: a race report ends the run with a
# failure status. Deep recursion is about stack room, not races (the ASan run covers it), and far
# too slow under this sanitizer.
TSAN_ENV = TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  VELKARO_TIME_SCALE=$(SANITIZER_TIME_SCALE)
TSAN_SCRIPTS = $(filter-out %/deep_recursion.vkr,$(wildcard tests/scripts/concurrency/*.vkr))
TSAN_SHELL = tests/shell/concurrency_pool2.sh $(wildcard tests/shell/server_*.sh)
tsan: setup
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target velkaro unit_tests
	@$(TSAN_ENV) tests/run_scripts.sh build-tsan/velkaro $(TSAN_SCRIPTS)
	@for t in $(TSAN_SHELL); do echo "tsan: $$t"; $(TSAN_ENV) timeout 900 bash $$t build-tsan/velkaro || exit 1; done
	@$(TSAN_ENV) build-tsan/unit_tests --gtest_filter='PoolChunks.*:FamilyTurn.*'

FUZZ_SECONDS ?= 60
fuzz: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_FUZZ=ON -DVELKARO_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_run
	@mkdir -p fuzz/corpus && build-fuzz/fuzz_run -max_total_time=$(FUZZ_SECONDS) -timeout=10 fuzz/corpus tests/scripts

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-fuzz
