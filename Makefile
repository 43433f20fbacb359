# The two commands of the README: `make run` and `make test`. Each one installs the Debian
# packages it needs that are missing (scripts/install-deps, one group of packages for each kind
# of work), configures and builds first. `make run` builds only the two programs.
PRESET ?= $(if $(CI),ci,dev)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PROGRAMS = vellmora vellmora-sim

.PHONY: deps configure programs build run test test-asan screenshots clean remove-deps

# What building and running the program needs, and nothing else.
deps:
	@scripts/install-deps build

configure: deps
	@cmake --preset $(PRESET) >/dev/null

programs: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target $(PROGRAMS)

# Everything there is to build: the programs, the tests (configured once their libraries are
# installed), the package's files and the fuzzers' regression tests.
build:
	@scripts/install-deps build test
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

# `make run ARGS=--fullscreen` passes options on.
ARGS ?=
run: programs
	@build/$(PRESET)/vellmora $(ARGS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# The unit and scenario tests alone, in seconds, for the loop of editing, building and testing;
# `ctest --preset dev -L LABEL` runs the tests of any one label (tests/CMakeLists.txt).
.PHONY: test-quick
test-quick: build
	@ctest --preset $(PRESET) -j $(JOBS) -L '^(unit|scenario)$$'

# Takes away again what scripts/install-deps installed (apt asks first).
remove-deps:
	@scripts/install-deps --remove

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer; then once
# more with LeakSanitizer for all but the tests that load the desktop's libraries (those keep
# caches until the end, in modules already unloaded when the leak check runs) and the thread
# limits' (where LeakSanitizer's own check cannot start its thread).
SYSTEM_LIB_TESTS = sdl|Sdl|failure_screen|exits|pulse|pipewire|sound_server|wayland|limits
test-asan:
	@scripts/install-deps build test
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --preset asan -j $(JOBS) -E '$(SYSTEM_LIB_TESTS)'

# The whole suite SOAK_RUNS times in a row while a second copy of it, built in build/soak, runs
# beside it over and over: a suite that passes only alone is not done.
SOAK_RUNS ?= 20
.PHONY: soak
soak: build
	@JOBS=$(JOBS) tests/soak.sh build/$(PRESET) build/soak $(SOAK_RUNS)

screenshots: configure
	@cmake --build --preset $(PRESET) --target screenshots

# Every fuzzer side by side for FUZZ_SECONDS (default 60) on JOBS cores (default all), built by
# clang with libFuzzer and the sanitizers in build/fuzz (fuzz/run.sh); prints the inputs each one
# ran and the coverage it reached. `make fuzz-long` is the long run, an hour unless FUZZ_SECONDS
# says otherwise, and writes its figures to fuzz/RESULTS.md.
FUZZ_SECONDS ?= 60
FUZZ_LONG_SECONDS = $(if $(filter file,$(origin FUZZ_SECONDS)),3600,$(FUZZ_SECONDS))
.PHONY: fuzz fuzz-long
fuzz:
	@scripts/install-deps build fuzz
	@JOBS=$(JOBS) fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

fuzz-long:
	@scripts/install-deps build fuzz
	@JOBS=$(JOBS) FUZZ_RESULTS=fuzz/RESULTS.md fuzz/run.sh build/fuzz $(FUZZ_LONG_SECONDS)

# Every measurement of bench/ (a few minutes), written to bench/RESULTS.md. `make bench
# BENCH_SECTIONS=sound` runs only the sections named (draw sim desktop clock poll sound scaler
# wayland web) and prints them instead; web measures the page that `make web` built.
BENCH_SECTIONS ?=
.PHONY: bench
bench:
	@scripts/install-deps build test bench
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)
	@bench/run.py build/$(PRESET) $(BENCH_SECTIONS)

# The Debian package, made by CPack in build/$(PRESET).
.PHONY: package
package:
	@scripts/install-deps build package
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --target package

# The package installed with apt into a fresh minimal Debian 12 root that mmdebstrap makes from
# Debian's archive (about half a minute), the program run there and the package removed again
# (packaging/clean_root_test.sh).
.PHONY: test-install
test-install: package
	@scripts/install-deps clean-root
	@packaging/clean_root_test.sh "$$(ls -t build/$(PRESET)/vellmora_*.deb | head -n 1)" || \
	  [ $$? -eq 77 ]

# The newcomer's path on a fresh Debian 12 root (tests/newcomer/fresh_root.py, about 3.5 minutes
# here, as root): a user with sudo there types the README's first lines in a terminal; make run's
# window comes up and a whole session is played, then make test runs with no failure. It prints
# the figures of bench/RESULTS.md's newcomer section.
.PHONY: test-newcomer
test-newcomer:
	@scripts/install-deps test clean-root
	@tests/newcomer/fresh_root.py || [ $$? -eq 77 ]

# The web page, in build/web/site: the same program on the browser host, compiled by Debian's
# emscripten (the font generators and the icon come from the native build). Debian's emscripten
# finds its JavaScript modules through NODE_PATH when the machine's Node.js is not Debian's own.
WEB_DIR = build/web
WEB_ENV = NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
.PHONY: web test-web serve-web
web:
	@scripts/install-deps build web
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS) --target vellmora-fontgen vellmora-strokegen \
	  vellmora_icon
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DVELLMORA_HOST_TOOLS=$(CURDIR)/build/$(PRESET) >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_DIR) -j $(JOBS)

# The page in a real browser (headless Chromium driven by Playwright).
test-web: web
	@tests/web/run.sh $(WEB_DIR)/site

# The page on http://127.0.0.1:8080/ until Ctrl+C.
WEB_PORT ?= 8080
serve-web: web
	@echo "Vellmora I on http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops it)"
	@python3 -m http.server --bind 127.0.0.1 --directory $(WEB_DIR)/site $(WEB_PORT)

# The README's phone pictures of the page, into docs/.
.PHONY: web-screenshots bench-web
web-screenshots: web
	@tests/web/screenshots.sh $(WEB_DIR)/site docs

# The page's first frame against a blank page with one canvas, WEB_RUNS loads of each.
WEB_RUNS ?= 15
bench-web: web
	@bench/sections/web.py $(WEB_DIR)/site $(WEB_RUNS)

clean:
	rm -rf build
