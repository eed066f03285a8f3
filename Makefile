# The two commands a newcomer needs: `make demo` and `make test`. Both install
# the Debian packages the project needs when they are missing, then build.

BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?=
# `make test KILL_POINTS=all`: the kill harness kills the door at every point
# where it changes a file, not only at a few (tests/e2e/kill_test.cc).
KILL_POINTS ?=
export KILL_POINTS
DEMO_BOARD ?= $(BUILD)/demo-board
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES = g++ cmake ninja-build pkg-config libsqlite3-dev libzip-dev zlib1g-dev libgtest-dev \
           libbenchmark-dev lrzsz multimail crashmail tmux zip unzip sqlite3 procps python3 \
           clang libclang-rt-14-dev \
           libcrypt-dev openssh-server openssh-client inetutils-telnetd inetutils-telnet socat

.PHONY: all deps build test test-asan fuzz fuzz-build fuzz-replay demo demo-build demo-reset bench load clean

all: build

# Installs the packages that are missing: as root, or with sudo. Without
# either it names them and the one command that installs them.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  SUDO=""; \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    if ! command -v sudo >/dev/null 2>&1; then \
	      echo "These Debian packages are missing:$$missing"; \
	      echo "Install them as root, then run make again:"; \
	      echo "  apt-get update && apt-get install -y$$missing"; \
	      exit 1; \
	    fi; \
	    SUDO=sudo; \
	  fi; \
	  echo "Installing:$$missing"; \
	  $$SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Every test, and each fuzz target (libFuzzer build) over its own corpus,
# the replay beside ctest (its log shown after ctest's summary); either
# failing fails the target. `ctest -L unit` in $(BUILD) is the fast loop
# (README "Tests").
test: build fuzz-build
	fuzz/run_targets.sh $(FUZZ_BUILD) replay-own > $(FUZZ_BUILD)/replay-own.log 2>&1 & replay=$$!; \
	  (cd $(BUILD) && ctest --output-on-failure -j $(JOBS)); tests=$$?; \
	  wait $$replay; replayed=$$?; cat $(FUZZ_BUILD)/replay-own.log; \
	  [ $$tests -eq 0 ] && [ $$replayed -eq 0 ]

# The fuzz targets (fuzz/) with libFuzzer, ASan and UBSan under clang.
# `make fuzz` builds them; `make fuzz FUZZ_SECONDS=N` also runs each for N
# seconds. `make fuzz-replay` runs every checked-in corpus file through every
# target once (`make test` gives each target only its own corpus).
$(FUZZ_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQWK_FUZZ=ON

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@if [ -n "$(FUZZ_SECONDS)" ]; then fuzz/run_targets.sh $(FUZZ_BUILD) fuzz $(FUZZ_SECONDS); fi

fuzz-replay: fuzz-build
	fuzz/run_targets.sh $(FUZZ_BUILD) replay

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQWK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The demo: only the programs it runs are built. The board is kept between
# runs (the demo caller's pointers and replies stay); `make demo-reset`
# makes a new one, never while a caller is on it (scripts/demo_board.sh).
DEMO_PROGRAMS = mirlow qwkdoor pkzip pkunzip localsend localrecv

demo-build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS)

demo: demo-build
	scripts/demo_board.sh keep $(BUILD) $(DEMO_BOARD)
	PATH="$(CURDIR)/$(BUILD):$$PATH" $(BUILD)/mirlow run $(DEMO_BOARD) --line any --user "Demo Caller"

demo-reset: demo-build
	scripts/demo_board.sh reset $(BUILD) $(DEMO_BOARD)

# Every benchmark, each goal's figure beside its anchor (bench/bench_harness.h).
# `make bench BENCH_FILTER=Goal` runs only the goals.
BENCH_FILTER ?=
bench: build
	$(BUILD)/qwkbench $(if $(BENCH_FILTER),--benchmark_filter=$(BENCH_FILTER))

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
