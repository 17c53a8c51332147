# Thin wrapper over CMake: `make run` builds and runs the greeting, `make test` builds and tests.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test conformance bench fuzz fuzz-front asan tsan clean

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

# The fuzz target runs each input as a script in the sandbox. New inputs go to fuzz/corpus; the
# seeds are every script of the tests, examples and benchmarks, and the inputs kept in fuzz/seeds.
# Runs go on past crashes and past inputs that merely need too much memory or time (a number
# squared thirty times over is a legitimate script); all of them are written to fuzz-out/.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
	-dict=fuzz/velkaro.dict -print_final_stats=1 -artifact_prefix=fuzz-out/ \
	-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1
fuzz: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_FUZZ=ON -DVELKARO_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_run
	@rm -rf build-fuzz/seeds && mkdir -p build-fuzz/seeds fuzz/corpus fuzz-out
	@i=0; for f in $$(find tests/scripts examples bench/programs fuzz/seeds -name '*.vkr' 2>/dev/null); do \
	  cp "$$f" build-fuzz/seeds/$$((i++)).vkr; done
	@build-fuzz/fuzz_run $(FUZZ_FLAGS) fuzz/corpus build-fuzz/seeds

# The front end alone, far faster per input; its corpus starts from the same seeds.
fuzz-front: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_FUZZ=ON -DVELKARO_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_front
	@mkdir -p fuzz/corpus-front fuzz-out
	@build-fuzz/fuzz_front $(FUZZ_FLAGS) fuzz/corpus-front fuzz/corpus build-fuzz/seeds

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-fuzz
