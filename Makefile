# The two commands of the README: `make run` and `make test`. Each one installs what is
# missing, configures and builds first.
PRESET ?= $(if $(CI),ci,dev)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps configure build run test sim screenshots clean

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

screenshots: build
	@cmake --build --preset $(PRESET) --target screenshots

clean:
	rm -rf build
