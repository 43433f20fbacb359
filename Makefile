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

# Every fuzzer for FUZZ_SECONDS (default 60), built by clang with libFuzzer and the sanitizers in
# build/fuzz (fuzz/run.sh); prints the inputs each one ran.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@JOBS=$(JOBS) fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Every measurement of bench/ (a few minutes), written to bench/RESULTS.md.
.PHONY: bench
bench: build
	@bench/run.sh build/$(PRESET)

# The Debian package, made by CPack in build/$(PRESET).
.PHONY: package
package: build
	@cmake --build --preset $(PRESET) --target package

clean:
	rm -rf build
