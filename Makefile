# Thin wrapper around CMake: `make demo` builds lirk alone and runs it on the
# bundled example, `make test` builds everything and runs all tests,
# `make install` installs into PREFIX, `make package` builds a Debian package,
# `make fuzz` builds the fuzz targets with clang and runs each for FUZZ_SECONDS.
BUILD ?= build
# Jobs: make -jN runs N at once (the build joins make's own job slots);
# without -j, JOBS sets them, all processors by default. Make puts -jN into
# MAKEFLAGS only after it has read this file, so MAKE_JOBS is expanded where
# a recipe uses it, never here.
MAKE_JOBS = $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS)))
JOBS ?= $(or $(MAKE_JOBS),$(shell nproc 2>/dev/null || echo 2))
BUILD_JOBS = $(if $(filter -j%,$(MAKEFLAGS)),,-j $(JOBS))
# The nested makes of the build do not announce their folders.
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all configure build program demo test install package asan fuzz fuzz-build bench bench-quick format format-check check-layers tidy clean

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	+cmake --build $(BUILD) $(BUILD_JOBS)

# The program alone, without the tests.
program: configure
	+cmake --build $(BUILD) $(BUILD_JOBS) --target lirk

# The example is written in code page 437. The build is quiet (its output
# goes to a log, shown when it fails), and the run writes its messages in
# UTF-8 (--console=utf8), so that a pipe or a log shows them as a terminal
# does; the result is shown in UTF-8 where iconv is at hand.
DEMO_LOG = $(BUILD)/demo-build.log
demo:
	@mkdir -p $(BUILD)
	@echo "Building lirk in $(BUILD) (build output in $(DEMO_LOG))"
	+@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) && \
	  cmake --build $(BUILD) $(BUILD_JOBS) --target lirk; } > $(DEMO_LOG) 2>&1 || { cat $(DEMO_LOG); exit 1; }
	@rm -f $(BUILD)/demo-names.txt.lirk
	@cp examples/names.txt $(BUILD)/demo-names.txt
	@cp examples/lirk.chr $(BUILD)/lirk.chr
	@echo "Sorting examples/names.txt: cd $(BUILD) && ./lirk -v --console=utf8 demo-names.txt demo-names.txt.lirk"
	@cd $(BUILD) && ./lirk -v --console=utf8 demo-names.txt demo-names.txt.lirk < /dev/null
	@echo "Sorted result written to $(BUILD)/demo-names.txt.lirk (code page 437):"
	@iconv -f CP437 -t UTF-8 $(BUILD)/demo-names.txt.lirk 2>/dev/null || cat $(BUILD)/demo-names.txt.lirk

# The tests need GoogleTest; the program, the demo and install do not.
# lirk-cluster's tests need Dask for Debian's python3: installed as root
# where it is missing, else those tests skip and say why.
test: build
	@test -x $(BUILD)/lirk_test || { echo "make test needs GoogleTest (Debian: apt-get install libgtest-dev)"; exit 1; }
	@/usr/bin/python3 -c "import distributed, pytest" 2>/dev/null || { [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null && \
	  DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-distributed python3-pytest >/dev/null && \
	  cmake $(BUILD) >/dev/null; } || echo "python3-distributed is missing: the cluster tests skip"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# PREFIX/bin/lirk, its man pages, its manual and README, and its tables.
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

# lirk_VERSION_ARCH.deb in the build folder.
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	python3 bench/run.py --lirk $(BUILD)/lirk
	python3 bench/cluster.py --lirk $(BUILD)/lirk

bench-quick: build
	python3 bench/run.py --lirk $(BUILD)/lirk --quick
	python3 bench/cluster.py --lirk $(BUILD)/lirk --quick

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DLIRK_SANITIZE=ON $(CMAKE_FLAGS)"

# The library and the targets of fuzz/ with libFuzzer and the sanitizers (clang only).
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DLIRK_FUZZ=ON -DLIRK_TESTS=OFF \
	  -DLIRK_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	fuzz/run_targets.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The tree is formatted with the project's .clang-format; CI checks it.
SOURCES = git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h'
format:
	$(SOURCES) | xargs clang-format -i

format-check:
	@if command -v clang-format >/dev/null; then \
	  $(SOURCES) | xargs clang-format --dry-run --Werror && echo "format: clean"; \
	else echo "format check skipped: clang-format is not installed"; fi

# No file of src/ includes a header of a folder above its own.
check-layers:
	.ci/check-layers

# The checks of .clang-tidy over the program's sources and their headers;
# any finding makes it fail. The findings are collected first, since the
# status of the checks must not be lost in a pipe.
tidy:
	@command -v clang-tidy >/dev/null || { echo "make tidy needs clang-tidy (Debian: apt-get install clang-tidy)"; exit 1; }
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_FLAGS)
	@status=0; git ls-files 'src/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet \
	  >$(BUILD)/tidy.log 2>&1 || status=$$?; \
	grep -v ' warnings\? generated\.$$' $(BUILD)/tidy.log || true; \
	if [ $$status -ne 0 ]; then echo "tidy: findings above"; exit 1; fi; echo "tidy: clean"

clean:
	rm -rf build build-asan build-fuzz build-tidy
