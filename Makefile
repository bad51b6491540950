# `make run` builds and starts the menu, `make test` builds and passes every test.
# `make install` (PREFIX, DESTDIR), `make uninstall`, `make package` (a .deb), `make bench`,
# `make fuzz` (FUZZ_SECONDS for each fuzz target, clang needed).
BUILD    ?= build
SANBUILD ?= build-san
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

.PHONY: all build run demo test test-plain test-san bench fuzz release install uninstall package clean

all: build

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

test: test-plain test-san

test-plain:
	@sh tools/deps.sh test
	@cmake -S . -B $(BUILD) $(TEST_CONFIG) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san:
	@sh tools/deps.sh test
	@cmake -S . -B $(SANBUILD) -DQV_SANITIZE=ON $(TEST_CONFIG) >/dev/null
	@cmake --build $(SANBUILD) -j $(JOBS)
	@cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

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

# A stripped Release build of its own, so that an install never holds the test build.
release:
	@sh tools/deps.sh program
	@cmake -S . -B $(RELBUILD) $(RELEASE_CONFIG) >/dev/null
	@cmake --build $(RELBUILD) -j $(JOBS)

install: release
	@sh tools/install.sh install $(RELBUILD) "$(DESTDIR)" "$(PREFIX)"

uninstall:
	@sh tools/install.sh uninstall $(RELBUILD)

package: release
	@sh tools/deps.sh package
	@cd $(RELBUILD) && cpack -G DEB >/dev/null && ls "$$PWD"/qv_*.deb

clean:
	@rm -rf $(BUILD) $(SANBUILD) $(RELBUILD) $(FUZZBUILD)
