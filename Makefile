# Quick start: `make run` and `make test` on a fresh Debian 12 machine.
# Both install what is missing (as root), configure and build first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?= --output-on-failure -j$(JOBS)

# Everything the build and the test suite need, as Debian packages.
PACKAGES := build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev \
	nlohmann-json3-dev libicu-dev libgtest-dev googletest xvfb xauth \
	desktop-file-utils appstream dpkg-dev file python3 lintian gdb man-db devscripts dbus-daemon xdotool openssl speech-dispatcher libsodium-dev minisign fonts-dejavu-core locales gettext python3-gi

# -noreset: the server would otherwise reset, refusing connections for a
# moment, whenever its last client leaves between two tests.
XVFB := xvfb-run -a -s "-screen 0 1920x1080x24 -noreset"
# What a command needing a display is run under: nothing when there is one.
# make reads DISPLAY from the environment it starts in, as a recipe would.
ON_DISPLAY := $(if $(DISPLAY),,$(XVFB))

.PHONY: run test build configure deps package clean

# Only the program: the test suite is built by `make test`.
run: configure
	cmake --build $(BUILD) --target run -j$(JOBS)

test: build
	@$(ON_DISPLAY) ctest --test-dir $(BUILD) $(CTEST_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
		cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS); \
	fi

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ]; then \
			echo "Installing:$$missing"; \
			apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
		else \
			echo "Missing packages. Run:"; \
			echo "  sudo apt-get install -y$$missing"; \
			exit 1; \
		fi; \
	fi

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)

# --- Benchmarks, fuzzing and sanitizer builds -------------------------------
# Each has a build folder of its own; none of them is part of `make test`.
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
# Extra run_bench.py options, e.g. BENCH_FLAGS="--runs 3 --upload-mib 64";
# "--ab" for the memory of one change at a time, "--soak" for memory over time.
BENCH_FLAGS ?=
FUZZ_SECONDS ?= 60
# Optional: executions per target (FUZZ_SECONDS still caps each), and how
# many targets run at once.
FUZZ_RUNS ?=
FUZZ_JOBS ?=
# On top of PACKAGES, which deps-extra installs first.
EXTRA_PACKAGES := libbenchmark-dev clang-14 libclang-rt-14-dev

.PHONY: bench fuzz test-sanitize deps-extra

deps-extra: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(EXTRA_PACKAGES)"

bench: deps-extra
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_BENCH=ON \
		-DORVANE_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) --target bench-shell bench-baseline bench-base64 \
		bench-update-verify -j$(JOBS)
	@$(ON_DISPLAY) python3 bench/run_bench.py $(BENCH_BUILD) $(BENCH_FLAGS)

fuzz: deps-extra
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DORVANE_BUILD_FUZZ=ON -DORVANE_SANITIZE=ON -DORVANE_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) --target fuzz-all -j$(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_JOBS=$(FUZZ_JOBS) \
		sh fuzz/run_fuzz.sh $(FUZZ_BUILD)

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer (leak
# checks on; the toolkit's and engine's one-time allocations suppressed),
# then the exit thread and the speech queue under ThreadSanitizer.
# The toolkit's accessibility bridge is left out: it talks over a D-Bus
# connection of its own that our code never uses, and the messages it has in
# flight when a test process exits would read as leaks.
SANITIZE_ENV := NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp
test-sanitize: deps-extra
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	@$(SANITIZE_ENV) $(ON_DISPLAY) ctest --test-dir $(ASAN_BUILD) $(CTEST_FLAGS)
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=thread \
		-DORVANE_TEST_AREAS="sanitizers;speech;update"
	cmake --build $(TSAN_BUILD) --target exit_thread_tests speech_tests update_tests -j$(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp $(ON_DISPLAY) $(TSAN_BUILD)/exit_thread_tests
	@TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp $(TSAN_BUILD)/speech_tests
	@TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp $(TSAN_BUILD)/update_tests
