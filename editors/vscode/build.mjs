// Bundles the extension (for desktop VS Code and for VS Code for the Web), the language server
// (under node and in a web worker), the debug adapter, the LCD panel's script, the tests, the
// benchmark and the maker of the README's picture with esbuild, and puts the WebAssembly core
// beside the servers.
// Usage: node build.mjs [WASM_DIR]
import * as esbuild from "esbuild";
import { copyFileSync, mkdirSync, readdirSync } from "node:fs";
import * as path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);
const wasmDir = path.resolve(process.argv[2] ?? path.join(here, "../../build/wasm"));
const dist = path.join(here, "dist");

const node = {
  bundle: true,
  platform: "node",
  format: "cjs",
  target: "node18",
  sourcemap: false,
  minify: true,
  logLevel: "warning",
};

await esbuild.build({
  ...node,
  entryPoints: {
    extension: "src/extension.ts",
    server: "src/server.ts",
    "debug-adapter": "src/debugAdapter.ts",
  },
  outdir: dist,
  external: ["vscode"],
});
await esbuild.build({
  bundle: true,
  platform: "browser",
  format: "iife",
  target: "es2022",
  minify: true,
  logLevel: "warning",
  entryPoints: { "lcd-view": "src/webview/lcdView.ts" },
  outdir: dist,
});
// VS Code for the Web: the extension as the web extension host loads it (CommonJS), and its
// language server as a classic web worker script. core.ts loads node's modules only under node.
const browser = {
  bundle: true,
  platform: "browser",
  target: "es2022",
  sourcemap: false,
  minify: true,
  logLevel: "warning",
  outdir: dist,
  external: ["vscode", "node:path", "node:url"],
};
await esbuild.build({
  ...browser,
  format: "cjs",
  entryPoints: { "browser-extension": "src/browserExtension.ts" },
});
await esbuild.build({
  ...browser,
  format: "iife",
  entryPoints: { "browser-server": "src/browserServer.ts" },
});
// The tests load the bundles above as the editor does, and the packages from node_modules.
await esbuild.build({
  ...node,
  entryPoints: readdirSync(path.join(here, "test"))
    .filter((name) => name.endsWith(".test.ts"))
    .map((name) => path.join("test", name)),
  outdir: path.join(here, "out/test"),
  packages: "external",
  minify: false,
});
await esbuild.build({
  ...node,
  entryPoints: {
    "bench/latency": "bench/latency.ts",
    "bench/diagnostics": "bench/diagnostics.ts",
    "tools/lcdPicture": "tools/lcdPicture.ts",
  },
  outdir: path.join(here, "out"),
  packages: "external",
  minify: false,
});

mkdirSync(dist, { recursive: true });
for (const name of ["korin.mjs", "korin.wasm"]) {
  copyFileSync(path.join(wasmDir, name), path.join(dist, name));
}
// The project's licence goes into the package as the marketplaces look for it.
copyFileSync(path.join(here, "../../LICENSE"), path.join(here, "LICENSE.txt"));
