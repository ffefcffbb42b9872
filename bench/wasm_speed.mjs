// make bench-wasm: the pixel loop in the native build and in the WebAssembly build under node,
// then the six programs of bench_programs in native korin-cli and in the module on each of its
// engines, round after round in one run, since the machine is shared and its speed varies. Each
// figure is the best words per second of its rounds; the ratio is WebAssembly's over native's.
//
// node bench/wasm_speed.mjs NATIVE_PIXEL_SPEED WASM_PIXEL_SPEED_MJS KORIN_MJS BENCH_PROGRAMS
//      KORIN_CLI [ROUNDS]
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { cliSpeed, moduleSpeed, printTable, programSources } from "./programs_speed.mjs";

const [nativeProgram, wasmProgram, moduleFile, benchPrograms, cli, roundsText = "10"] =
  process.argv.slice(2);
const rounds = Number(roundsText);
const { default: createPixelSpeed } = await import(resolve(wasmProgram));
const { default: createKorin } = await import(resolve(moduleFile));
const korin = await createKorin();

const words = 30_000_000;
const pixelLoop =
  "loop adds r0 r0 #1\n     str r0 r0\n     cmp r0 r1\n     bne loop\n     b loop\n";

/// The JavaScript API's Run of the same loop: what the web page and the extension call.
function jsApiWordsPerSecond() {
  const wb = new korin.Workbench();
  wb.assemble(pixelLoop);
  wb.setInput("r1", 0xfff0);
  const start = performance.now();
  const ran = wb.run(words);
  const seconds = (performance.now() - start) / 1000;
  wb.delete();
  return ran.steps / seconds;
}

// One instance for every round: node compiles a function fully only after its first calls, and
// a run is one call of the executor, so the first round of each way is a warm-up, not timed.
const speed = await createPixelSpeed({ noInitialRun: true });
const wasmRound = () => ({
  emulator: speed._pixelLoopSpeed(0),
  workbench: speed._pixelLoopSpeed(1),
  interp: speed._pixelLoopSpeed(2),
  block: speed._pixelLoopSpeed(3),
});
wasmRound();
jsApiWordsPerSecond();

const best = { native: {}, wasm: {} };
const keep = (side, figures) => {
  for (const [name, value] of Object.entries(figures)) {
    best[side][name] = Math.max(best[side][name] ?? 0, value);
  }
};
for (let round = 0; round < rounds; ++round) {
  keep("native", JSON.parse(execFileSync(nativeProgram, ["1"], { encoding: "utf8" })));
  keep("wasm", wasmRound());
  keep("wasm", { jsApi: jsApiWordsPerSecond() });
}

const million = (value) => (value / 1e6).toFixed(0).padStart(8);
console.log(`pixel loop, million words a second, best of ${rounds} rounds`);
console.log("                             native  WebAssembly  ratio");
// Emulator::run on each engine (the default: native where the build has it, else block), then
// as the frontends run.
const rows = [
  ["Emulator::run interp", "interp", "interp"],
  ["Emulator::run block", "block", "block"],
  ["Emulator::run (native, wasm)", "emulator", "emulator"],
  ["Workbench::run", "workbench", "workbench"],
  ["wb.run (JavaScript)", "workbench", "jsApi"],
];
for (const [label, native, wasm] of rows) {
  const ratio = (best.wasm[wasm] / best.native[native]).toFixed(2);
  console.log(
    `${label.padEnd(28)} ${million(best.native[native])} ${million(best.wasm[wasm])}     ${ratio}`,
  );
}

// The six programs: fewer rounds, each of a few tenths of a second a figure.
const programRounds = Math.max(1, Math.round(rounds / 3));
const sources = programSources(benchPrograms);
const engines = korin.engines();
const programs = {};
for (let round = 0; round < programRounds; ++round) {
  for (const [name, source] of Object.entries(sources)) {
    const figures = (programs[name] ??= {});
    const keep = (key, value) => (figures[key] = Math.max(figures[key] ?? 0, value));
    keep("cli", cliSpeed(cli, source));
    for (const engine of engines) keep(engine, moduleSpeed(korin, source, engine, 300));
  }
}
console.log("");
printTable(`bench_programs under node, ${programRounds} rounds`, engines, programs);
