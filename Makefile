# Two commands: `make run` builds and starts the menu, `make test` builds and passes every test.
BUILD  ?= build
SANBUILD ?= build-san
PREFIX ?= /usr/local
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test test-plain test-san bench install clean demo

all: build

build:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# A scratch folder with a few sample files, so that a first try never touches the user's own.
demo: build
	@sh tools/make-demo.sh $(BUILD)/demo

# The menu ends with status 255 when the user leaves it with Esc: that is no failure.
run: demo
	@cd $(BUILD)/demo && PATH="$(CURDIR)/$(BUILD)/bin:$$PATH" "$(CURDIR)/$(BUILD)/bin/qvmenu"; \
	  status=$$?; [ $$status -eq 0 ] || [ $$status -eq 255 ] || exit $$status

test: test-plain test-san

test-plain: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san:
	@cmake -S . -B $(SANBUILD) -DQV_SANITIZE=ON -DQV_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANBUILD) -j $(JOBS)
	@cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	@rm -rf $(BUILD) $(SANBUILD)
