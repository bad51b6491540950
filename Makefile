# `make run` builds and starts the menu, `make test` builds and passes every test; `make
# help` lists every target.
BUILD    ?= build
SANBUILD ?= build-san
TSANBUILD ?= build-tsan
RELBUILD ?= build-release
FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))
PREFIX   ?= /usr/local
DESTDIR  ?=
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

# The build's own progress only: no "Entering directory" lines from the makes below this one.
MAKEFLAGS += --no-print-directory

PROGRAM_CONFIG = -DQV_TESTS=OFF -DQV_BENCH=OFF $(CMAKE_FLAGS)
TEST_CONFIG    = -DQV_TESTS=ON -DQV_BENCH=ON $(CMAKE_FLAGS)
RELEASE_CONFIG = -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(PROGRAM_CONFIG)

# help is a target, not the folder help/.
.PHONY: all help build run demo test test-plain test-san test-tsan bench fuzz release install install-strip uninstall package clean

all: build

help:
	@echo 'make run        build the menu and the worker and start the menu in build/demo'
	@echo 'make build      build qvmenu and qv.exe in $(BUILD)/bin (also plain make)'
	@echo 'make demo       a fresh scratch folder $(BUILD)/demo, if it is missing'
	@echo 'make test       build everything and run every test, also under ASan and UBSan,'
	@echo '                and the worker'"'"'s tests under ThreadSanitizer on four threads'
	@echo 'make bench      the benchmarks of bench/'
	@echo 'make fuzz       each fuzz target for FUZZ_SECONDS (60) under libFuzzer'
	@echo 'make install    a Release build installed under DESTDIR + PREFIX, not stripped'
	@echo '                (PREFIX=$(PREFIX))'
	@echo 'make install-strip  the same with the programs stripped'
	@echo 'make uninstall  remove what make install put under the DESTDIR + PREFIX given'
	@echo 'make package    a .deb of the same files, stripped, in $(RELBUILD)/'
	@echo 'CMAKE_FLAGS=-DQV_SHARED_RUNTIME=ON links the C++ runtime shared (linked in by default).'
	@echo 'make clean      remove the build folders'
	@echo 'JOBS=N sets the number of compile jobs (now $(JOBS)).'

build:
	@sh tools/deps.sh program
	@cmake -S . -B $(BUILD) $(PROGRAM_CONFIG) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# A scratch folder with a few sample files, so that a first try never touches the user's own.
demo: build
	@sh tools/make-demo.sh $(BUILD)/demo

# The menu ends with status 255 when the user leaves it with Esc: that is no failure.
run: demo
	@cd $(BUILD)/demo && PATH="$(abspath $(BUILD))/bin:$$PATH" "$(abspath $(BUILD))/bin/qvmenu"; \
	  status=$$?; [ $$status -eq 0 ] || [ $$status -eq 255 ] || exit $$status

test: test-plain test-san test-tsan

# Each build's compiler output goes to its build.log, shown whole only when the build fails
# (and its warnings when there are any);
# each test run prints a line a test program and its count (tools/run-tests.sh).
quiet_build = cmake --build $(1) -j $(JOBS) $(2) >$(1)/build.log 2>&1 || { cat $(1)/build.log; exit 1; }; \
  ! grep -q 'warning:' $(1)/build.log || grep -B2 -A6 'warning:' $(1)/build.log

test-plain:
	@sh tools/deps.sh test
	@cmake -S . -B $(BUILD) $(TEST_CONFIG) >/dev/null
	@echo "== the tests, built in $(BUILD)"
	@$(call quiet_build,$(BUILD))
	@sh tools/run-tests.sh plain $(BUILD) $(JOBS)

test-san:
	@sh tools/deps.sh test
	@cmake -S . -B $(SANBUILD) -DQV_SANITIZE=ON $(TEST_CONFIG) >/dev/null
	@echo "== the tests under ASan and UBSan, built in $(SANBUILD)"
	@$(call quiet_build,$(SANBUILD))
	@ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  sh tools/run-tests.sh sanitizers $(SANBUILD) $(JOBS)

# The worker's tests once more under ThreadSanitizer, the worker on several threads whatever the machine.
test-tsan:
	@sh tools/deps.sh test
	@cmake -S . -B $(TSANBUILD) -DQV_TSAN=ON $(TEST_CONFIG) -DQV_BENCH=OFF >/dev/null
	@echo "== the worker's tests under TSan on four threads, built in $(TSANBUILD)"
	@$(call quiet_build,$(TSANBUILD),--target qv_worker_tests)
	@QV_THREADS=4 TSAN_OPTIONS=halt_on_error=1:exitcode=66 sh tools/run-tests.sh threads $(TSANBUILD) $(JOBS) worker

bench:
	@sh tools/deps.sh test
	@cmake -S . -B $(BUILD) $(TEST_CONFIG) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

# Each fuzz target for FUZZ_SECONDS under clang's libFuzzer with ASan and UBSan, from its seed
# corpus in tests/fuzz/corpus; new inputs are kept in $(FUZZBUILD)/corpus, findings in
# $(FUZZBUILD)/findings, each run's log in $(FUZZBUILD)/TARGET.log.
fuzz:
	@sh tools/deps.sh fuzz
	@cmake -S tests/fuzz -B $(FUZZBUILD) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZBUILD) -j $(JOBS)
	@failed=; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZBUILD)/corpus/$$t $(FUZZBUILD)/findings; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  if $(FUZZBUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	       -artifact_prefix=$(FUZZBUILD)/findings/$$t- $(FUZZBUILD)/corpus/$$t tests/fuzz/corpus/$$t \
	       >$(FUZZBUILD)/$$t.log 2>&1; \
	  then grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' $(FUZZBUILD)/$$t.log; \
	  else grep -E 'ALARM|ERROR|SUMMARY|Test unit written' $(FUZZBUILD)/$$t.log; failed="$$failed $$t"; fi; \
	done; \
	[ -z "$$failed" ] || { echo "fuzz targets with findings:$$failed (see $(FUZZBUILD)/findings)"; exit 1; }

# A Release build of its own, so that an install never holds the test build.
release:
	@sh tools/deps.sh program
	@cmake -S . -B $(RELBUILD) $(RELEASE_CONFIG) >/dev/null
	@cmake --build $(RELBUILD) -j $(JOBS)

# As GNU packages do: install leaves the programs as built (a packager's tools strip them,
# and keep their debugging data apart), install-strip strips them.
install: release
	@sh tools/install.sh install $(RELBUILD) "$(DESTDIR)" "$(PREFIX)"

install-strip: release
	@sh tools/install.sh install $(RELBUILD) "$(DESTDIR)" "$(PREFIX)" strip

uninstall:
	@sh tools/install.sh uninstall $(RELBUILD) "$(DESTDIR)" "$(PREFIX)"

# Prints the .deb's path alone; the build's and CPack's output go to logs in $(RELBUILD).
package:
	@sh tools/deps.sh package
	@cmake -S . -B $(RELBUILD) $(RELEASE_CONFIG) >/dev/null
	@$(call quiet_build,$(RELBUILD))
	@cd $(RELBUILD) && rm -f qv_*.deb && { cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }; } && \
	  ls "$$PWD"/qv_*.deb

clean:
	@rm -rf $(BUILD) $(SANBUILD) $(TSANBUILD) $(RELBUILD) $(FUZZBUILD)
