# The two set-up commands: `make run` and `make test` (see README.md).
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
XVFB := xvfb-run -a -s "-screen 0 1920x1200x24"

.PHONY: all deps configure build run test test-sanitize fuzz-build fuzz fuzz-long install \
	package check-format format-fix clean web-deps web test-web-gl golden web-node serve-web test-web \
	windows-deps windows test-windows windows-zip bench-web test-web-sound

all: build

deps:
	@./scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# Building also generates the pictures, meshes and music into $(BUILD_DIR)/datas.
build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The show's own ways out (0, Escape's 27, Ctrl+C's 130, kill's 143) end it successfully.
run: build
	cd $(BUILD_DIR) && $(CURDIR)/scripts/run_show.sh ./zavudoze $(ARGS)

test: build
	cd $(BUILD_DIR) && $(XVFB) ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS)

# The program into PREFIX/bin, its data into PREFIX/share/zavudoze (DESTDIR is honoured).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package, $(BUILD_DIR)/zavudoze_VERSION_ARCH.deb, depending on the libraries it links.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Stores the golden frames (tests/golden/) anew from one capture of the whole show, after an
# intended change of the pictures: look at them before committing.
golden: build
	cd $(BUILD_DIR) && $(CURDIR)/tests/e2e/golden_e2e.sh update ./zavudoze \
		tests/golden_compare $(CURDIR)/tests/golden

# The whole suite again, built with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer in its own build directory. Only the GL and audio drivers' own
# allocations, which they keep to the end, are suppressed (tests/lsan.supp, by library).
# The runtimes of GCC 12 and clang 14 misread a dynamic TLS block that happens to sit at a
# certain page offset as an old glibc header, and the leak checker's tracer then crashes at
# exit now and then with no leak found; intercept_tls_get_addr=0 keeps them off that path.
SANITIZE_DIR ?= build-sanitize
SANITIZER_TLS := intercept_tls_get_addr=0
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVUDOZE_SANITIZE=ON \
		$(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j$(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:$(SANITIZER_TLS) \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		$(XVFB) ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS)

# The mesh readers' fuzzers and their unit tests under the sanitizers (clang, own build
# directory), seeded with the generated meshes; FUZZ_SECONDS per fuzzer. Fails on any finding.
# fuzz-long runs each fuzzer for FUZZ_RUNS inputs instead (an hour or more) and prints the
# counts, rates and peak memory.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 10000000
fuzz-build: build
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j$(JOBS)

fuzz: fuzz-build
	ASAN_OPTIONS=$(SANITIZER_TLS) ./fuzz/run.sh $(FUZZ_DIR) $(BUILD_DIR)/datas $(FUZZ_SECONDS)

fuzz-long: fuzz-build
	ASAN_OPTIONS=$(SANITIZER_TLS) ./fuzz/run.sh $(FUZZ_DIR) $(BUILD_DIR)/datas 0 $(FUZZ_RUNS)

# Every C and C++ source against .clang-format; format-fix rewrites those that differ.
check-format: deps
	./scripts/check_format.sh

format-fix: deps
	./scripts/check_format.sh --fix

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(WEB_DIR) $(WIN_DIR)

# The browser build. web-deps: Emscripten, Chromium and the libraries (from Debian's source
# packages, static for wasm, cached in $(WEB_DIR)/deps: a second run rebuilds nothing).
# test-web-gl: the fixed-function layer's feature programs, native against Mesa and in
# headless Chromium, compared frame by frame. web-node: playwright-core from npm, which
# drives Debian's Chromium for both browser test runners.
WEB_DIR ?= build-web
WEB_JOBS ?= 1
WEB_ENV := NODE_PATH=/usr/share/nodejs
web-deps:
	@./scripts/web/deps.sh
	@./scripts/web/build_libs.sh $(WEB_DIR) $(WEB_JOBS)

# web: the page in $(WEB_DIR)/page (program, data, index.html), from the desktop build's
# generated assets and the cached libraries.
web: web-deps build
	$(WEB_ENV) emcmake cmake -S web -B $(WEB_DIR)/show -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CROSSCOMPILING_EMULATOR=$(abspath $(WEB_DIR))/deps/tools/node-emulator \
		-DZAVUDOZE_NATIVE_BUILD=$(abspath $(BUILD_DIR)) \
		-DZAVUDOZE_WEB_DEPS=$(abspath $(WEB_DIR))/deps/prefix \
		-DZAVUDOZE_PAGE_DIR=$(abspath $(WEB_DIR))/page
	$(WEB_ENV) cmake --build $(WEB_DIR)/show -j$(JOBS)

web-node:
	@mkdir -p $(WEB_DIR)/node
	@cp tests/web/package.json $(WEB_DIR)/node/
	@[ -d $(WEB_DIR)/node/node_modules/playwright-core ] || npm install --prefix $(WEB_DIR)/node --no-audit --no-fund

test-web-gl: web-deps web-node
	cmake -S tests/web/gl1 -B $(WEB_DIR)/gl1-native -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(WEB_DIR)/gl1-native -j$(JOBS)
	$(WEB_ENV) emcmake cmake -S tests/web/gl1 -B $(WEB_DIR)/gl1-wasm -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CROSSCOMPILING_EMULATOR=$(abspath $(WEB_DIR))/deps/tools/node-emulator
	$(WEB_ENV) cmake --build $(WEB_DIR)/gl1-wasm -j$(JOBS)
	NODE_PATH=$(abspath $(WEB_DIR))/node/node_modules node tests/web/gl1/run_gl1_tests.cjs \
		$(WEB_DIR)/gl1-native $(WEB_DIR)/gl1-wasm $(WEB_DIR)/gl1-results

# The page on http://127.0.0.1:$(PORT)/ (python3's http.server, this machine only).
PORT ?= 8080
serve-web: web
	@echo "The show's page: http://127.0.0.1:$(PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_DIR)/page $(PORT)

# The page in headless Chromium at eight times of the show against the native --capture
# frames of the same times (RMS at most 3 %), with the music decoded and a clean console;
# comparisons in $(WEB_DIR)/show-results. WEB_TEST_ARGS=--fps measures the live show's
# frame rate instead.
WEB_TEST_ARGS ?=
test-web: web build web-node
	NODE_PATH=$(abspath $(WEB_DIR))/node/node_modules node tests/web/show/run_show_tests.cjs \
		$(BUILD_DIR) $(WEB_DIR)/page $(WEB_DIR)/show-results $(WEB_TEST_ARGS)

# The page's music clock against its sound: the live show in Chromium with a window (on Xvfb)
# playing into a private PulseAudio null sink for SOUND_SECONDS, recorded; prints the median
# and 5-95 % of (the pictures' music time - the music heard) and the dropouts, and fails when
# the median is beyond 15 ms. SOUND_SECONDS is at most 220 (the music's length). Skipped (not failed) without Chromium, PulseAudio or Xvfb.
# SOUND_ARGS="--reported" follows the context's reported latencies instead of its timestamp.
SOUND_SECONDS ?= 60
SOUND_ARGS ?=
test-web-sound: web build web-node
	@NODE_PATH=$(abspath $(WEB_DIR))/node/node_modules $(XVFB) tests/web/show/heard_clock_web.sh \
		$(BUILD_DIR) $(WEB_DIR)/page $(WEB_DIR)/sound-results $(SOUND_SECONDS) $(SOUND_ARGS); \
		status=$$?; [ $$status -ne 77 ] || { echo "test-web-sound: skipped"; status=0; }; exit $$status

# The Windows build. windows-deps: Debian's mingw-w64 and wine, and the libraries cross-built
# from Debian's source packages (cached in $(WIN_DIR)/deps: a second run rebuilds nothing).
# windows: the program in $(WIN_DIR)/show (zavudoze.exe beside datas/ from the Linux build).
WIN_DIR ?= build-win
WIN_PREFIX = $(abspath $(WIN_DIR))/deps/prefix
WIN_CMAKE = cmake -S windows -B $(WIN_DIR)/show -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	-DZAVUDOZE_WIN_PREFIX=$(WIN_PREFIX) -DZAVUDOZE_NATIVE_BUILD=$(abspath $(BUILD_DIR)) \
	$$(command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache \
		-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
windows-deps:
	@./scripts/windows/deps.sh
	@./scripts/windows/build_libs.sh $(WIN_DIR) $(JOBS)

windows: windows-deps build
	$(WIN_CMAKE) -DZAVUDOZE_WINDOWS_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(WIN_DIR)/show -j$(JOBS)

# The test suite cross-built and run under wine on Xvfb, in a wine prefix the build makes
# ($(WIN_DIR)/show/wineprefix): one test per GoogleTest suite, the golden frames with wine's
# tolerance, and the heard clock through wine's PulseAudio driver.
test-windows: windows
	$(WIN_CMAKE) -DZAVUDOZE_WINDOWS_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(WIN_DIR)/show -j$(JOBS)
	cd $(WIN_DIR)/show && $(XVFB) ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS)

# $(WIN_DIR)/zavudoze-win64.zip: the program, the DLLs it imports, datas/, a readme and the
# libraries' licences; it runs from whatever folder it is unpacked to.
windows-zip: windows
	./scripts/windows/make_zip.sh $(WIN_DIR)

# bench-web: the page's benchmark (index.html?benchmark) in headless Chromium beside the
# native one, row by row; BENCH_ARGS="--frames N --width W --height H" as the native one.
BENCH_ARGS ?= --frames 60
bench-web: web build web-node
	NODE_PATH=$(abspath $(WEB_DIR))/node/node_modules node tests/web/show/run_benchmark.cjs \
		$(WEB_DIR)/page --native $(BUILD_DIR) --out $(WEB_DIR)/bench-results $(BENCH_ARGS)
