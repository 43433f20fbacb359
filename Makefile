# The two commands of the README: `make run` and `make test`. Each one installs what is
# missing, configures and builds first.
PRESET ?= $(if $(CI),ci,dev)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps configure build run test test-asan screenshots clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@build/$(PRESET)/vellmora

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer; then once
# more with LeakSanitizer for everything that does not load the desktop's libraries (those keep
# caches until the end, in modules already unloaded when the leak check runs).
SYSTEM_LIB_TESTS = sdl|Sdl|failure_screen|exits
test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --preset asan -j $(JOBS) -E '$(SYSTEM_LIB_TESTS)'

screenshots: build
	@cmake --build --preset $(PRESET) --target screenshots

clean:
	rm -rf build
