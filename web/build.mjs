// Builds the static site: node build.mjs --out DIR --wasm DIR [--version VERSION]
// The page, its worker and the service worker are bundled by esbuild; the help page is rendered
// from docs/instruction-set.md here, so the site needs no Markdown code at run time. The large
// files get precompressed copies beside them (FILE.gz, FILE.br) for hosts that serve those.
import * as esbuild from "esbuild";
import { marked } from "marked";
import { createHash } from "node:crypto";
import { copyFile, mkdir, readdir, readFile, rm, stat, writeFile } from "node:fs/promises";
import { dirname, extname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const { values } = parseArgs({
  options: {
    out: { type: "string", default: join(root, "build", "web") },
    wasm: { type: "string", default: join(root, "build", "wasm") },
    // The site's version, shown nowhere but in version.txt and the service worker's cache name;
    // the project's version by default.
    version: { type: "string" },
  },
});
const out = resolve(values.out);
const wasm = resolve(values.wasm);
const version = values.version ?? (await projectVersion());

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
  define: { KORIN_VERSION: JSON.stringify(version) },
  logLevel: "warning",
});
await writeFile(join(out, "version.txt"), `${version}\n`);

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

// The reference sits in a tab of the page, whose own heading is the one at level one; its code
// blocks and tables scroll on their own when they are wider than the tab, so the keyboard can
// reach them to scroll them.
const markdown = await readFile(join(root, "docs", "instruction-set.md"), "utf8");
marked.use({
  walkTokens(token) {
    if (token.type === "heading") {
      token.depth = Math.min(token.depth + 1, 6);
    }
  },
});
const help = (await marked.parse(markdown))
  .replaceAll("<pre>", '<pre tabindex="0">')
  .replaceAll("<table>", '<table tabindex="0">');
await writeFile(join(out, "help.html"), help);

// The service worker caches every file of the site under a name that changes with their bytes,
// so a new build replaces the old cache as a whole. It gets each file's SHA-256 too: a copy it
// already holds (or that the page fetched on its first visit) with the same bytes is taken from
// there instead of the network.
const files = await listFiles(out);
const hash = createHash("sha256");
const hashes = {};
for (const file of files) {
  const bytes = await readFile(join(out, file));
  hash.update(file);
  hash.update(bytes);
  hashes[file] = createHash("sha256").update(bytes).digest("hex");
}
// Every page address of the site is the one page, cached as "./".
hashes["./"] = hashes["index.html"];
delete hashes["index.html"];
const sw = join(out, "sw.js");
const swText = await readFile(sw, "utf8");
delete hashes["sw.js"];
await writeFile(
  sw,
  `self.KORIN_CACHE=${JSON.stringify(`korin-${version}-${hash.digest("hex").slice(0, 16)}`)};` +
    `self.KORIN_FILES=${JSON.stringify(hashes)};` +
    swText,
);

// Precompressed copies of every file worth compressing, for nginx's gzip_static and
// brotli_static, Apache's rewrite rules or any host that serves FILE.br for FILE (README.md).
const compressible = new Set([
  ".html", ".js", ".mjs", ".css", ".json", ".wasm", ".svg", ".webmanifest", ".txt", ".toml",
]); // prettier-ignore
const sizes = { plain: 0, gzip: 0, brotli: 0 };
for (const file of await listFiles(out)) {
  const path = join(out, file);
  if (!compressible.has(extname(file)) || (await stat(path)).size < 1024) {
    continue;
  }
  const bytes = await readFile(path);
  const gzip = gzipSync(bytes, { level: 9 });
  const brotli = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  await writeFile(`${path}.gz`, gzip);
  await writeFile(`${path}.br`, brotli);
  sizes.plain += bytes.length;
  sizes.gzip += gzip.length;
  sizes.brotli += brotli.length;
}
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
console.log(
  `web: ${out} (version ${version}): the compressible files ${kb(sizes.plain)}, ` +
    `gzip ${kb(sizes.gzip)}, brotli ${kb(sizes.brotli)}`,
);

/// The site's files, without the precompressed copies.
async function listFiles(directory) {
  const entries = await readdir(directory, { recursive: true, withFileTypes: true });
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => relative(directory, join(entry.parentPath ?? entry.path, entry.name)))
    .filter((file) => !file.endsWith(".gz") && !file.endsWith(".br"))
    .sort();
}

/// The version in the top CMakeLists.txt's project().
async function projectVersion() {
  const cmake = await readFile(join(root, "CMakeLists.txt"), "utf8");
  return /project\(korin VERSION ([^\s)]+)/.exec(cmake)?.[1] ?? "0";
}
