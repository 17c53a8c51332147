# Thin wrapper over CMake: `make run` builds and runs the greeting, `make test` builds and tests.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench format fuzz fuzz-front fuzz-seeds fuzz-leaks asan tsan gc-stress clean package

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

# The Debian package of velkaro, its server program, the man page, the guide and the editor files,
# written to $(BUILD)/velkaro_VERSION_ARCH.deb.
package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@ls $(BUILD)/velkaro_*.deb

bench: build
	@bench/run.sh $(BUILD)/velkaro

# Rewrites the C++ sources as .clang-format lays them out; scripts/check_format.sh alone names the
# files that differ without changing them.
format: setup
	@scripts/check_format.sh --fix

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
TSAN_ENV = TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan_suppressions.txt" \
  VELKARO_TIME_SCALE=$(SANITIZER_TIME_SCALE)
TSAN_SCRIPTS = $(filter-out %/deep_recursion.vkr,$(wildcard tests/scripts/concurrency/*.vkr))
TSAN_SHELL = tests/shell/concurrency_pool2.sh $(wildcard tests/shell/server_*.sh)
tsan: setup
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target velkaro unit_tests
	@$(TSAN_ENV) tests/run_scripts.sh build-tsan/velkaro $(TSAN_SCRIPTS)
	@for t in $(TSAN_SHELL); do echo "tsan: $$t"; $(TSAN_ENV) timeout 900 bash $$t build-tsan/velkaro || exit 1; done
	@$(TSAN_ENV) build-tsan/unit_tests --gtest_filter='PoolChunks.*:FamilyTurn.*:Span.*'

# The script suite, the examples and the guide's examples with a collection at every line end:
# a value the collector fails to keep or to move shows up as a wrong result or a crash. Collecting
# at every line makes a loop that builds data quadratic, so the hostile inputs' data is smaller.
GC_STRESS_SHELL = tests/shell/examples.sh tests/shell/guide_examples.sh tests/shell/bad_inputs.sh
gc-stress: setup
	@cmake -S . -B build-stress -DCMAKE_BUILD_TYPE=Release -DVELKARO_GC_STRESS=ON >/dev/null
	@cmake --build build-stress -j $(JOBS) --target velkaro
	@VELKARO_TIME_SCALE=$(SANITIZER_TIME_SCALE) tests/run_scripts.sh build-stress/velkaro
	@for t in $(GC_STRESS_SHELL); do echo "gc-stress: $$t"; \
	  VKR_DATA_DIVISOR=400 timeout 900 bash $$t build-stress/velkaro || exit 1; done

# The fuzz target runs each input as a script in the sandbox. New inputs go to fuzz/corpus; the
# seeds are every script of the repository (the .vkr files, the scripts written out by the shell
# tests and the guide's examples).
# Runs go on past crashes and past inputs that merely need too much memory or time (a number
# squared thirty times over is a legitimate script); all of them are written to fuzz-out/.
# Leaks are not looked for between inputs, which made runs several times slower: `make fuzz-leaks`
# runs the whole corpus once with the leak checker instead. The fuzzer's memory stays bounded:
# each input's process is stopped past FUZZ_RSS_MB, one allocation past FUZZ_MALLOC_MB counts as
# running out of memory, and inputs are at most FUZZ_MAX_LEN bytes.
FUZZ_SECONDS ?= 60
FUZZ_RSS_MB ?= 2048
FUZZ_MALLOC_MB ?= 1024
FUZZ_MAX_LEN ?= 8192
FUZZ_ASAN = ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=64:allocator_may_return_null=1"
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=$(FUZZ_RSS_MB) \
	-malloc_limit_mb=$(FUZZ_MALLOC_MB) -max_len=$(FUZZ_MAX_LEN) -detect_leaks=0 -close_fd_mask=3 \
	-dict=fuzz/velkaro.dict -print_final_stats=1 -artifact_prefix=fuzz-out/ \
	-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1
FUZZ_CMAKE = CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DVELKARO_FUZZ=ON -DVELKARO_SANITIZE=ON >/dev/null

fuzz-seeds:
	@rm -rf build-fuzz/seeds && mkdir -p build-fuzz/seeds fuzz/corpus fuzz-out
	@fuzz/gather_seeds.sh build-fuzz/seeds

fuzz: setup
	@$(FUZZ_CMAKE)
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_run
	@$(MAKE) --no-print-directory fuzz-seeds
	@$(FUZZ_ASAN) build-fuzz/fuzz_run $(FUZZ_FLAGS) fuzz/corpus build-fuzz/seeds

# The front end alone, far faster per input; its corpus starts from the same seeds.
fuzz-front: setup
	@$(FUZZ_CMAKE)
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_front
	@$(MAKE) --no-print-directory fuzz-seeds
	@mkdir -p fuzz/corpus-front
	@$(FUZZ_ASAN) build-fuzz/fuzz_front $(FUZZ_FLAGS) fuzz/corpus-front fuzz/corpus build-fuzz/seeds

# Every input of both corpora run once, with the leak checker on: a leak report fails the run.
# Inputs go fifty to a process; an input that runs out of memory or time ends its process, which
# is told but is no leak (the fuzzing runs above count those).
fuzz-leaks: setup
	@$(FUZZ_CMAKE)
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_run fuzz_front
	@$(MAKE) --no-print-directory fuzz-seeds
	@for target in fuzz_run fuzz_front; do \
	  log=build-fuzz/leaks-$$target.log; \
	  find fuzz/corpus fuzz/corpus-front build-fuzz/seeds -type f 2>/dev/null | sort | \
	    ASAN_OPTIONS="detect_leaks=1" xargs -r -n 50 sh -c 'build-fuzz/'$$target' -detect_leaks=1 \
	    -timeout=30 -rss_limit_mb=$(FUZZ_RSS_MB) -malloc_limit_mb=$(FUZZ_MALLOC_MB) -close_fd_mask=3 \
	    "$$@" || true' sh >$$log 2>&1; \
	  if grep -q 'ERROR: LeakSanitizer' $$log; then \
	    echo "fuzz-leaks: $$target leaks ($$log)"; grep -m 20 -A 12 'ERROR: LeakSanitizer' $$log; exit 1; fi; \
	  echo "fuzz-leaks: $$target: $$(grep -c '^Executed ' $$log) inputs without a leak;" \
	    "$$(grep -c 'ERROR: libFuzzer' $$log) processes ended by an input out of memory or time"; \
	done

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-stress build-fuzz
