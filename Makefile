# The two entry points of the README: `make run` and `make test`. Both install what is missing.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: deps configure build run test lint format package asan-engine tsan-stress bench side-by-side fuzz tsan asan clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

# Every test, and before them the recalculation stress test under ThreadSanitizer.
test: build tsan-stress
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# clang-tidy (.clang-tidy) over the engine, as $(BUILD) compiles it (scripts/lint.sh).
lint: configure
	@scripts/lint.sh $(BUILD) $(JOBS)

# Lays out every C++ source of the project as .clang-format says.
format:
	@git ls-files '*.h' '*.cpp' '*.c' | xargs clang-format -i

# The Debian package velmor_<version>_<arch>.deb in $(BUILD), from what the build installs.
package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls "$$PWD"/velmor_*.deb

tsan-stress: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=thread \
	  -DVELMOR_GUI=OFF -DVELMOR_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target tests_formula
	@echo "ThreadSanitizer: recalculation threads"
	@TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/tests_formula --gtest_brief=1 \
	  --gtest_filter='RecalcStress.*:RecalcLifetime.*:RecalcThread.*:*RecalcThreadCycles.*:RecalcViewCalls.*:*RecalcGivingWay.*:RecalcParallel.*'


bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; $$b; done

# VELMOR beside LibreOffice and Gnumeric on the same generated books (installs the two peers).
side-by-side: build
	@bench/side_by_side.py --velmor $(BUILD)/bin/velmor-cli $(if $(REPEAT),--repeat $(REPEAT)) $(SHAPES)

# libFuzzer targets with address and undefined-behaviour sanitizers (clang), in build-fuzz/bin.
# With FUZZ_MINUTES=N every target then runs N minutes from its seed corpus in fuzz/corpus (all
# at once); the run fails on the first crash, leak or sanitizer report (scripts/fuzz.sh).
FUZZ_MINUTES ?=
fuzz: deps
	@cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMOR_FUZZ=ON \
	  -DVELMOR_GUI=OFF -DVELMOR_TESTS=OFF -DVELMOR_BENCH=OFF -DVELMOR_SANITIZE=address,undefined >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@if [ -n "$(FUZZ_MINUTES)" ]; then scripts/fuzz.sh build-fuzz $(FUZZ_MINUTES); fi

# Every test, the window's offscreen among them, under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run. Not part of `make test`.
asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=address,undefined \
	  -DVELMOR_BENCH=OFF $(ASAN_CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The engine's tests (model, formulas, cell input, files and their readers, editing, velmor-cli)
# under AddressSanitizer and UndefinedBehaviorSanitizer, without the window: the part of
# `make asan` that .ci/run adds after `make test` when the machine has the time.
asan-engine: deps
	@cmake -S . -B build-asan-engine -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=address,undefined \
	  -DVELMOR_GUI=OFF -DVELMOR_BENCH=OFF >/dev/null
	@cmake --build build-asan-engine -j $(JOBS)
	@cd build-asan-engine && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^LibreOffice\.|^libreoffice_install$$'

# The engine's tests under ThreadSanitizer, the recalculation stress test among them.
tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=thread \
	  -DVELMOR_GUI=OFF -DVELMOR_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && ctest --output-on-failure -j $(JOBS) -R 'Stress|Recalc'

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-tsan build-asan build-asan-engine
