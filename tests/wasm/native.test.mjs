// The module against native korin-cli: the same words, messages, output files, state after n
// steps and LCD, for every example and for random programs, on every engine of the module.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import {
  asCliReport,
  examples,
  korin,
  listingWords,
  nativeRun,
  randomProgram,
  randomSource,
  setOptions,
  withWorkbench,
} from "./support.mjs";

/// Assembles and runs `text` in the module as nativeRun ran it natively, and compares, on each
/// engine of the module.
function compare(text, native, steps, inputs = []) {
  const chosen = korin.engine();
  try {
    for (const engine of korin.engines()) {
      assert.equal(korin.setEngine(engine), true);
      try {
        compareOn(text, native, steps, inputs);
      } catch (error) {
        error.message = `engine ${engine}: ${error.message}`;
        throw error;
      }
    }
  } finally {
    korin.setEngine(chosen);
  }
}

function compareOn(text, native, steps, inputs) {
  withWorkbench((wb) => {
    const assembled = wb.assemble(text);
    if (native.asm.status !== 0) {
      assert.equal(assembled.ok, false, "the module assembled what korin-cli rejects");
      const source = native.asm.stderr.slice(0, native.asm.stderr.indexOf(":"));
      assert.equal(
        `${source}:${assembled.line}: ${assembled.message.replace(/\r\n/g, " ")}\n`,
        native.asm.stderr,
      );
      return;
    }
    assert.equal(
      assembled.ok,
      true,
      `korin-cli assembled it, the module says ${assembled.message}`,
    );
    assert.deepEqual([...assembled.words], listingWords(native.files.progbin));
    const files = wb.outputFiles();
    for (const name of ["progH", "progL", "progbin"]) {
      assert.deepEqual(files[name], native.files[name], name);
    }
    for (const [name, value] of inputs) assert.equal(wb.setInput(name, value), true, name);
    const ran = wb.run(steps);
    assert.deepEqual(asCliReport(wb.state(), ran, wb.selectedLine()), native.run);
    assert.deepEqual(wb.lcd(), native.lcd, "LCD");
  });
}

test("the module names its engines and runs the one chosen, the fastest to begin with", () => {
  assert.deepEqual(korin.engines(), ["interp", "block", "wasm"]);
  assert.equal(korin.engine(), "wasm");
  assert.equal(korin.setEngine("native"), false);
  assert.equal(korin.engine(), "wasm");
  try {
    assert.equal(korin.setEngine("block"), true);
    assert.equal(korin.engine(), "block");
  } finally {
    korin.setEngine("wasm");
  }
});

test("every example gives korin-cli's words, files, state and LCD", () => {
  for (const example of examples) {
    for (const steps of [0, 1, 57, 1000000]) {
      const native = nativeRun(readFileSync(example.path), steps);
      assert.equal(native.asm.status, 0, example.name);
      compare(example.text, native, steps);
    }
  }
});

test("random programs give korin-cli's words, messages, files, state and LCD", () => {
  let assembled = 0;
  const programs = 300;
  for (let seed = 1; seed <= programs; ++seed) {
    const random = randomSource(seed);
    const text = randomProgram(random, 5 + random.below(60));
    const steps = random.pick([0, 1, 2, 10, 100, 1000, 5000, 100000]);
    const inputs =
      random.next() < 0.5
        ? [
            ["r1", random.below(65536)],
            ["r5", random.below(65536)],
            ["c", random.below(2)],
            ["pc", random.below(1024)],
          ].filter(() => random.next() < 0.6)
        : [];
    const native = nativeRun(Buffer.from(text, "latin1"), steps, setOptions(inputs));
    if (native.asm.status === 0) ++assembled;
    try {
      compare(text, native, steps, inputs);
    } catch (error) {
      error.message = `seed ${seed}, ${steps} steps, inputs ${JSON.stringify(inputs)}:\n${text}\n${error.message}`;
      throw error;
    }
  }
  // Both outcomes of an assembly are compared often.
  assert.ok(
    assembled > programs / 2 && assembled < programs,
    `${assembled} of ${programs} assembled`,
  );
});

test("characters outside Windows-1252 read as the window reads them: one ? each", () => {
  // A "?" is no character of the language, so it parts tokens like a blank.
  const text = " mov\u{1F600}r1 #5 '\u0151\n add\u2192r2 r1 r1 '\u20AC\nend b end\n";
  const bytes = Buffer.from(" mov?r1 #5 '?\n add?r2 r1 r1 '\x80\nend b end\n", "latin1");
  compare(text, nativeRun(bytes, 10), 10);
  withWorkbench((wb) => {
    assert.equal(wb.assemble(text).ok, true);
    wb.run(10);
    assert.deepEqual(wb.state().r.slice(1, 3), [5, 10]);
  });
});
