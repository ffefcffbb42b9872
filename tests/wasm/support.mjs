// What the node tests of the WebAssembly module share: the module, the native korin-cli they
// compare it with, and programs to compare them on.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repository = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const wasmDir = process.env.KORIN_WASM_DIR ?? join(repository, "build/wasm");
export const cli = process.env.KORIN_CLI ?? join(repository, "build/bin/korin-cli");

if (!existsSync(join(wasmDir, "korin.mjs"))) {
  throw new Error(`${join(wasmDir, "korin.mjs")} is missing: make wasm builds it`);
}
const { default: createKorin } = await import(join(wasmDir, "korin.mjs"));
export const korin = await createKorin();

/// A Workbench for the length of `use`, deleted after it.
export function withWorkbench(use) {
  const wb = new korin.Workbench();
  try {
    return use(wb);
  } finally {
    wb.delete();
  }
}

/// Runs korin-cli with the arguments: { status, stdout, stderr } (text, as UTF-8).
export function runCli(args, options = {}) {
  const ran = spawnSync(cli, args, { encoding: "utf8", ...options });
  if (ran.error) throw ran.error;
  return { status: ran.status, stdout: ran.stdout, stderr: ran.stderr };
}

/// A scratch folder for the length of `use`, removed after it.
export function withScratch(use) {
  const folder = mkdtempSync(join(tmpdir(), "korin-wasm-"));
  try {
    return use(folder);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/// The characters of the bytes 0x80-0x9F in Windows-1252; the five it leaves unassigned stand
/// for the control characters of the same number.
const highCharacters =
  "\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\x8d\u017d\x8f" +
  "\x90\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178";

/// A file's bytes as the window and korin-cli read them: Windows-1252, one character a byte.
/// Bytes 0x80-0x9F are Windows-1252's own characters, not Latin-1's (which node's TextDecoder
/// gives for "windows-1252" when it is built without full ICU).
export function windows1252Text(bytes) {
  return Array.from(bytes, (b) =>
    b >= 0x80 && b < 0xa0 ? highCharacters[b - 0x80] : String.fromCharCode(b),
  ).join("");
}

/// The example programs: [{ name, path, text }].
export const examples = readdirSync(join(repository, "examples"))
  .filter((file) => file.endsWith(".txt"))
  .sort()
  .map((file) => {
    const path = join(repository, "examples", file);
    return { name: file, path, text: windows1252Text(readFileSync(path)) };
  });

/// The pixels of a binary PGM (P5) of 256 x 256 as korin-cli --lcd writes it.
export function readPgm(path) {
  const bytes = readFileSync(path);
  const header = "P5\n256 256\n255\n";
  if (bytes.subarray(0, header.length).toString("latin1") !== header) {
    throw new Error(`${path}: not the PGM korin-cli writes`);
  }
  return new Uint8Array(bytes.subarray(header.length));
}

/// The --set options of [name, value] inputs.
export const setOptions = (inputs) =>
  inputs.flatMap(([name, value]) => ["--set", `${name}=${value}`]);

/// What native korin-cli makes of a source: the assembly (files or stderr) and, when it
/// assembles, the run of `steps` words with the further options of run: its JSON report and LCD.
export function nativeRun(sourceBytes, steps, runOptions = []) {
  return withScratch((folder) => {
    const source = join(folder, "program.txt");
    writeFileSync(source, sourceBytes);
    const asm = runCli(["asm", source]);
    const result = { asm };
    if (asm.status === 0) {
      result.files = {
        progH: new Uint8Array(readFileSync(join(folder, "progH.bin"))),
        progL: new Uint8Array(readFileSync(join(folder, "progL.bin"))),
        progbin: new Uint8Array(readFileSync(join(folder, "progbin.txt"))),
      };
      const lcd = join(folder, "lcd.pgm");
      const run = runCli([
        "run",
        source,
        "--steps",
        String(steps),
        "--json",
        "--lcd",
        lcd,
        ...runOptions,
      ]);
      result.run = JSON.parse(run.stdout);
      result.lcd = readPgm(lcd);
    }
    return result;
  });
}

/// The words of a progbin.txt listing.
export function listingWords(bytes) {
  const text = Buffer.from(bytes).toString("latin1");
  return text
    .split("\r\n")
    .filter((line) => line !== "")
    .map((line) => parseInt(line, 2));
}

/// The state as korin-cli run --json reports it, from the module's state() and run outcome.
export function asCliReport(state, ran, line) {
  return {
    registers: [...state.r, state.pc],
    z: state.z,
    c: state.c,
    page: state.page,
    steps: ran.steps,
    outcome: ran.outcome,
    line: line > 0 ? line : null,
  };
}

/// A random number generator with a seed, so that a failing program can be made again.
export function randomSource(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  const pick = (items) => items[below(items.length)];
  return { next, below, pick };
}

const registers = ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "pc", "r07"];
const conditions = ["", "", "", "eq", "ne", "cs", "cc", "zs", "zc"];

/// A random program of `lines` lines in the assembly language: every instruction form, labels
/// and branches to them, literals of every base, raw words, and now and then a line the
/// assembler rejects.
export function randomProgram(random, lines) {
  const { below, pick, next } = random;
  const labels = Array.from({ length: 1 + below(6) }, (_, n) => `l${n}`);
  const reg = () => pick(registers);
  const small = (n) => {
    const value = below(n);
    return pick([`#${value}`, `#&${value.toString(16)}`, `#%${value.toString(2)}`]);
  };
  const suffix = () => (next() < 0.3 ? "s" : pick(conditions));
  // A label as a load or store address reaches 0-15 only: now and then, for the reach error.
  const address = () => (next() < 0.05 ? pick(labels) : pick([reg(), small(8)]));
  const forms = [
    () => `${pick(["add", "sub", "and", "orr", "eor"])}${suffix()} ${reg()} ${reg()} ${reg()}`,
    () => `${pick(["add", "sub", "and", "orr", "eor"])}${suffix()} ${reg()} ${reg()} ${small(8)}`,
    () => `mov${pick(conditions)} ${reg()} ${pick([small(64), `#-${1 + below(64)}`])}`,
    () => `mov ${pick(["r1", "r2", "r3", "r4", "r5"])} #${below(256)}`,
    () => `${pick(["ldr", "str"])}${suffix()} ${reg()} ${address()}`,
    () => `str ${reg()} ${reg()}`,
    () => `${pick(["lsr", "ror", "swp", "swm"])}${suffix()} ${reg()} ${reg()}`,
    () => `${pick(["cmp", "cmn", "tst", "tor", "teq"])} ${reg()} ${pick([reg(), small(8)])}`,
    () => `b${pick(["", "l"])}${pick(conditions)} ${pick(labels)}`,
    () => `b${pick(conditions)} ${pick(labels)} !`,
    () => `${pick(["skp", "ret", "nop"])}${pick(["", "eq", "cs"])}`,
    () => `equ #${below(65536)}`,
    () => `equ #&${pick(["e1", "e2", "f0", "ff"])}${below(256).toString(16).padStart(2, "0")}`,
    () => `add r${below(7)} r${below(7)} #1<<${below(3)}`,
  ];
  const mistakes = [
    () => `add r9 r1 r2`,
    () => `mov r1 #99999`,
    () => `xyz r1`,
    () => `b nowhere`,
    () => `addq r1 r1 r1`,
    () => `ldr r1 #100`,
  ];
  const text = [];
  const defined = new Set();
  for (let n = 0; n < lines; ++n) {
    let label = "";
    if (next() < 0.25) {
      label = pick(labels);
      defined.add(label);
    }
    const instruction = next() < 0.004 ? pick(mistakes)() : pick(forms)();
    // One word, and none after bl: after a branch the assembler reads one more word as the
    // link mark.
    const comment = next() < 0.1 && !instruction.startsWith("bl") ? " 'note" : "";
    text.push(`${label.padEnd(6)}${instruction}${comment}`);
  }
  // Every label gets defined, most programs assemble; the mistakes above still make some fail.
  for (const label of labels) {
    if (!defined.has(label)) text.push(`${label}  b ${label}`);
  }
  return text.join(next() < 0.5 ? "\r\n" : "\n") + (next() < 0.5 ? "\n" : "");
}

/// The JSON Lines trace of korin-cli run --trace: one object per word run.
export function nativeTrace(sourceBytes, steps, inputs = []) {
  return withScratch((folder) => {
    const source = join(folder, "program.txt");
    const trace = join(folder, "trace.jsonl");
    writeFileSync(source, sourceBytes);
    runCli(["run", source, "--steps", String(steps), "--trace", trace, ...setOptions(inputs)]);
    return readFileSync(trace, "utf8")
      .split("\n")
      .filter((line) => line !== "")
      .map((line) => JSON.parse(line));
  });
}

/// Random programs that assemble, with their seeds: [{ seed, text, random }], `random` ready
/// for further choices.
export function assemblingPrograms(count, firstSeed = 1) {
  const programs = [];
  for (let seed = firstSeed; programs.length < count; ++seed) {
    const random = randomSource(seed);
    const text = randomProgram(random, 5 + random.below(60));
    const ok = withWorkbench((wb) => wb.assemble(text).ok);
    if (ok) programs.push({ seed, text, random });
  }
  return programs;
}
