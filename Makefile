# Quick start: `make run` and `make test` on a fresh Debian 12 machine.
# Both install what is missing (as root), configure and build first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?= --output-on-failure -j$(JOBS)

# Everything the build and the test suite need, as Debian packages.
PACKAGES := build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev \
	nlohmann-json3-dev libicu-dev libgtest-dev googletest xvfb xauth \
	desktop-file-utils appstream dpkg-dev file python3

XVFB := xvfb-run -a -s "-screen 0 1920x1080x24"

.PHONY: run test build configure deps package clean

run: build
	./$(BUILD)/orvane-qaltis

test: build
	@if [ -n "$$DISPLAY" ]; then \
		ctest --test-dir $(BUILD) $(CTEST_FLAGS); \
	else \
		$(XVFB) ctest --test-dir $(BUILD) $(CTEST_FLAGS); \
	fi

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
