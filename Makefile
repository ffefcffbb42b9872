# Every target installs the missing Debian packages first, so a fresh machine needs nothing else.
BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
# make wasm: Emscripten builds in WASM_BUILD_DIR and puts korin.mjs and korin.wasm into WASM_DIR.
WASM_DIR       ?= $(BUILD_DIR)/wasm
WASM_BUILD_DIR ?= $(BUILD_DIR)/wasm-build
# Emscripten's JavaScript tools need Debian's node modules also under a node that is not Debian's.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
# make vscode: the editor extension, packaged as VSCODE_DIR/korin-VERSION.vsix.
VSCODE_DIR     ?= $(BUILD_DIR)/vscode
VSCODE_VERSION := $(shell sed -n 's/^  "version": "\(.*\)",$$/\1/p' editors/vscode/package.json)
VSIX           := $(VSCODE_DIR)/korin-$(VSCODE_VERSION).vsix
PREFIX       ?= /usr/local
CMAKE_FLAGS  ?=
# The sanitizer build prefers clang, which also builds and runs the fuzz targets. The shell looks
# it up when the recipe runs, after `deps` has installed it.
SANITIZE_CXX ?= $$(command -v clang++ 2>/dev/null || echo c++)

.PHONY: all deps configure build run test test-sanitize bench wasm bench-wasm vscode bench-vscode format \
        check-format clean install package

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

test: build wasm vscode
	ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 300

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORIN_SANITIZE=ON \
	  -DKORIN_BENCH=OFF -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure --timeout 600

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b || exit 1; done

wasm: deps
	emcmake cmake -S . -B $(WASM_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKORIN_WASM_DIR=$(abspath $(WASM_DIR))
	cmake --build $(WASM_BUILD_DIR)

# npm ci only when the lock file changed since the last install.
editors/vscode/node_modules/.package-lock.json: editors/vscode/package-lock.json | deps
	cd editors/vscode && npm ci --no-audit --no-fund

vscode: wasm editors/vscode/node_modules/.package-lock.json
	cd editors/vscode && npm run --silent build -- $(abspath $(WASM_DIR))
	mkdir -p $(VSCODE_DIR)
	cd editors/vscode && npx vsce package --skip-license --allow-missing-repository \
	  --out $(abspath $(VSIX))

# The debug adapter's step and step-back latency, as the editor waits for them.
bench-vscode: vscode
	cd editors/vscode && npm run --silent bench

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package lands here as korin_VERSION_ARCH.deb, for `apt install ./korin_*.deb`.
package: build
	cd $(BUILD_DIR) && cpack -B package
	cp $(BUILD_DIR)/package/korin_*.deb .

format: deps editors/vscode/node_modules/.package-lock.json
	clang-format -i $$(git ls-files '*.cpp' '*.h')
	cd editors/vscode && npx prettier --log-level warn --write .

check-format: deps editors/vscode/node_modules/.package-lock.json
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')
	cd editors/vscode && npx prettier --check .

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
