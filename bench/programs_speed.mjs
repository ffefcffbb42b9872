// What `make bench-wasm` and `make bench-web` share for the six programs of bench_programs: their
// sources, native korin-cli's speed on them, the module's speed on them on an engine, and the
// table of both. The module's speed is its JavaScript API's, as the page's worker and the
// extension run a program: pressRun, then runChunk and advance in turns.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/// The programs' sources by name, as bench_programs gives them.
export function programSources(benchPrograms) {
  return JSON.parse(execFileSync(benchPrograms, ["--sources"], { encoding: "utf8" }));
}

/// Words a second of native `korin-cli run --steps`, the start, the assembly and the report
/// left out: the difference of a run of `words` and one of three times as many.
export function cliSpeed(cli, source, words = 1e9) {
  const folder = mkdtempSync(join(tmpdir(), "korin-bench-"));
  try {
    const file = join(folder, "program.txt");
    writeFileSync(file, source, "latin1");
    const time = (steps) => {
      const start = performance.now();
      execFileSync(cli, ["run", file, "--steps", String(steps)]);
      return performance.now() - start;
    };
    const once = time(words);
    return (2 * words) / ((time(3 * words) - once) / 1000);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/// Words a second of the module `korin` running `source` on `engine` for about `ms`
/// milliseconds, after a run to warm it. Self-contained, so that a worker can be given its text.
export function moduleSpeed(korin, source, engine, ms) {
  const chosen = korin.engine();
  korin.setEngine(engine);
  const wb = new korin.Workbench();
  korin.setEngine(chosen);
  try {
    wb.assemble(source);
    wb.pressRun();
    const chunk = 1 << 22;
    wb.runChunk(chunk);
    wb.advance();
    let steps = 0;
    const start = performance.now();
    while (performance.now() - start < ms) {
      steps += wb.runChunk(chunk).steps;
      wb.advance();
    }
    const seconds = (performance.now() - start) / 1000;
    wb.endRun();
    return steps / seconds;
  } finally {
    wb.delete();
  }
}

/// Prints the best figures of each program: native korin-cli, the module's engines, and each
/// engine's ratio to korin-cli.
export function printTable(title, engines, best) {
  const million = (value) => (value / 1e6).toFixed(0).padStart(9);
  console.log(`${title}, million words a second (best of the rounds) and ratios to korin-cli`);
  console.log(
    "program  korin-cli" +
      engines.map((engine) => engine.padStart(9)).join("") +
      engines.map((engine) => `${engine}/cli`.padStart(11)).join(""),
  );
  for (const [name, figures] of Object.entries(best)) {
    console.log(
      name.padEnd(8) +
        " " +
        million(figures.cli) +
        engines.map((engine) => million(figures[engine])).join("") +
        engines.map((engine) => (figures[engine] / figures.cli).toFixed(2).padStart(11)).join(""),
    );
  }
}
