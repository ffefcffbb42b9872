# Every target installs the missing Debian packages first, so a fresh machine needs nothing else.
BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
# make wasm: Emscripten builds in WASM_BUILD_DIR and puts korin.mjs and korin.wasm into WASM_DIR.
WASM_DIR       ?= $(BUILD_DIR)/wasm
WASM_BUILD_DIR ?= $(BUILD_DIR)/wasm-build
# Emscripten's JavaScript tools need Debian's node modules also under a node that is not Debian's.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
# make web: the static site, built from web/ with the module of make wasm.
WEB_DIR        ?= $(BUILD_DIR)/web
WEB_PORT       ?= 8080
# make web-release: the site in one archive, korin-web-VERSION.tar.gz, the same for one commit.
VERSION        := $(shell sed -n 's/^project(korin VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
WEB_RELEASE    := $(BUILD_DIR)/korin-web-$(VERSION).tar.gz
# The date of every file in the archives (the site's and the extension's): the last commit's.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH
# Playwright drives Debian's chromium; it can download no browser of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD := 1
# The JavaScript outside web/ follows the page's prettier settings too.
PRETTIER_ELSEWHERE = --config .prettierrc.json ../tests/wasm ../bench/*.mjs ../src/web/*.js ../src/web/*.ts
WEB_TESTS      = cd web && npx tsc --noEmit && KORIN_WEB_DIR=$(abspath $(WEB_DIR)) npx playwright test
# make vscode: the editor extension, packaged as VSCODE_DIR/korin-VERSION.vsix, the same bytes for
# every build of one commit.
VSCODE_DIR     ?= $(BUILD_DIR)/vscode
VSCODE_VERSION := $(shell sed -n 's/^  "version": "\(.*\)",$$/\1/p' editors/vscode/package.json)
VSIX           := $(VSCODE_DIR)/korin-$(VSCODE_VERSION).vsix
PREFIX       ?= /usr/local
CMAKE_FLAGS  ?=
# The sanitizer build prefers clang, which also builds and runs the fuzz targets. The shell looks
# it up when the recipe runs, after `deps` has installed it.
SANITIZE_CXX ?= $$(command -v clang++ 2>/dev/null || echo c++)

.PHONY: all deps configure build run test test-sanitize bench wasm bench-wasm web web-serve \
        web-release test-web bench-web screenshots-web vscode bench-vscode format check-format clean install \
        package

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKORIN_WASM_DIR=$(abspath $(WASM_DIR)) -DKORIN_VSIX=$(abspath $(VSIX)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/bin/korin

test: build wasm web vscode
	ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 300
	$(WEB_TESTS)

# The WebAssembly module is built with the sanitizers too, and its node tests run against it (the
# test of its declaration reads it with the page's TypeScript), as do the emulator's tests and
# fuzz checks built for WebAssembly.
test-sanitize: deps web/node_modules/.package-lock.json
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORIN_SANITIZE=ON \
	  -DKORIN_BENCH=OFF -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
	  -DKORIN_WASM_DIR=$(abspath $(SANITIZE_DIR)/wasm) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR)
	emcmake cmake -S . -B $(SANITIZE_DIR)/wasm-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORIN_SANITIZE=ON -DKORIN_WASM_DIR=$(abspath $(SANITIZE_DIR)/wasm)
	cmake --build $(SANITIZE_DIR)/wasm-build --target korin_module emulator_test_wasm emulator_fuzz_wasm
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure --timeout 600

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b || exit 1; done

wasm: deps
	emcmake cmake -S . -B $(WASM_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKORIN_WASM_DIR=$(abspath $(WASM_DIR))
	cmake --build $(WASM_BUILD_DIR)

# npm ci again only when the lock file changed.
web/node_modules/.package-lock.json: web/package-lock.json | deps
	cd web && npm ci --no-audit --no-fund

web: wasm web/node_modules/.package-lock.json
	node web/build.mjs --out $(WEB_DIR) --wasm $(WASM_DIR)

# One archive of the site, folder korin-web-VERSION/, for people who host it.
web-release: web
	tar --create --sort=name --owner=0 --group=0 --numeric-owner --mtime=@$(SOURCE_DATE_EPOCH) \
	  --transform 's,^\.,korin-web-$(VERSION),' -C $(WEB_DIR) . | gzip -9n > $(WEB_RELEASE)
	@echo "The site, version $(VERSION): $(WEB_RELEASE)"

web-serve: web
	@echo "Korin in the browser: http://127.0.0.1:$(WEB_PORT)/"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_DIR)

# The page's tests alone, on a site built already.
test-web: web
	$(WEB_TESTS)

# Stop latency and the page's run speed against the bare module, in headless chromium; the six
# programs of bench_programs on each engine of the module in its worker against korin-cli.
bench-web: build web
	node web/bench.mjs $(WEB_DIR) $(BUILD_DIR)/bin/bench_programs $(BUILD_DIR)/bin/korin-cli

# The README's pictures of the page.
screenshots-web: web
	node web/screenshots.mjs $(WEB_DIR) docs

# The pixel loop natively and as WebAssembly under node, then the six programs of bench_programs
# in korin-cli and on each engine of the module, side by side.
bench-wasm: build wasm
	node bench/wasm_speed.mjs $(BUILD_DIR)/bin/pixel_speed $(WASM_BUILD_DIR)/bin/pixel_speed.mjs \
	  $(WASM_DIR)/korin.mjs $(BUILD_DIR)/bin/bench_programs $(BUILD_DIR)/bin/korin-cli

# npm ci only when the lock file changed since the last install.
editors/vscode/node_modules/.package-lock.json: editors/vscode/package-lock.json | deps
	cd editors/vscode && npm ci --no-audit --no-fund

vscode: wasm editors/vscode/node_modules/.package-lock.json
	cd editors/vscode && npm run --silent build -- $(abspath $(WASM_DIR))
	mkdir -p $(VSCODE_DIR)
	cd editors/vscode && npx vsce package --no-dependencies --allow-missing-repository \
	  --out $(abspath $(VSIX))
	node editors/vscode/reproducible.mjs $(VSIX)

# The debug adapter's latency as the editor waits for it (steps, Pause), and its memory while running.
bench-vscode: vscode
	cd editors/vscode && npm run --silent bench

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package lands here as korin_VERSION_ARCH.deb, for `apt install ./korin_*.deb`.
package: build
	cd $(BUILD_DIR) && cpack -B package
	cp $(BUILD_DIR)/package/korin_*.deb .

format: deps web/node_modules/.package-lock.json editors/vscode/node_modules/.package-lock.json
	scripts/format
	cd web && npx prettier --write . $(PRETTIER_ELSEWHERE)
	cd editors/vscode && npx prettier --log-level warn --write .

check-format: deps web/node_modules/.package-lock.json editors/vscode/node_modules/.package-lock.json
	scripts/format --check
	cd web && npx prettier --check . $(PRETTIER_ELSEWHERE)
	cd editors/vscode && npx prettier --check .

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
