// Builds the static site: node build.mjs --out DIR --wasm DIR
// The page, its worker and the service worker are bundled by esbuild; the help page is rendered
// from docs/instruction-set.md here, so the site needs no Markdown code at run time.
import * as esbuild from "esbuild";
import { marked } from "marked";
import { createHash } from "node:crypto";
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const { values } = parseArgs({
  options: {
    out: { type: "string", default: join(root, "build", "web") },
    wasm: { type: "string", default: join(root, "build", "wasm") },
  },
});
const out = resolve(values.out);
const wasm = resolve(values.wasm);

await rm(out, { recursive: true, force: true });
await mkdir(join(out, "examples"), { recursive: true });

await esbuild.build({
  entryPoints: {
    app: join(here, "src", "main.ts"),
    worker: join(here, "src", "worker.ts"),
    sw: join(here, "src", "sw.ts"),
  },
  outdir: out,
  bundle: true,
  format: "esm",
  target: "es2022",
  minify: true,
  sourcemap: false,
  // The module stays a file of its own beside korin.wasm, which it finds from its own address.
  external: ["./korin.mjs"],
  logLevel: "warning",
});

for (const name of ["korin.mjs", "korin.wasm"]) {
  await copyFile(join(wasm, name), join(out, name));
}
for (const name of ["index.html", "style.css", "manifest.webmanifest"]) {
  await copyFile(join(here, "static", name), join(out, name));
}
await copyFile(join(root, "data", "korin.svg"), join(out, "icon.svg"));

// The examples, each with its test file and pictures, and their list for the Help tab.
const exampleFiles = (await readdir(join(root, "examples"))).sort();
for (const name of exampleFiles) {
  await copyFile(join(root, "examples", name), join(out, "examples", name));
}
const examples = exampleFiles
  .filter((name) => name.endsWith(".txt"))
  .map((name) => name.slice(0, -4))
  .map((name) => ({
    name,
    tests: exampleFiles.includes(`${name}.toml`) ? `${name}.toml` : null,
  }));
await writeFile(join(out, "examples", "index.json"), JSON.stringify(examples));

const markdown = await readFile(join(root, "docs", "instruction-set.md"), "utf8");
await writeFile(join(out, "help.html"), await marked.parse(markdown));

// The service worker caches every file of the site under a name that changes with their bytes,
// so a new build replaces the old cache as a whole.
const files = await listFiles(out);
const hash = createHash("sha256");
for (const file of files) {
  hash.update(file);
  hash.update(await readFile(join(out, file)));
}
const sw = join(out, "sw.js");
const swText = await readFile(sw, "utf8");
await writeFile(
  sw,
  `self.KORIN_CACHE=${JSON.stringify(`korin-${hash.digest("hex").slice(0, 16)}`)};` +
    `self.KORIN_FILES=${JSON.stringify(["./", ...files.filter((file) => file !== "sw.js")])};` +
    swText,
);

async function listFiles(directory) {
  const entries = await readdir(directory, { recursive: true, withFileTypes: true });
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => relative(directory, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}
