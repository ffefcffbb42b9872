// Travel through the history against plain runs: goTo, stepBack and runBack reach the states a
// run of that many words gives, breakpoints stop where native traces say, and a run goes on
// from any step exactly as the plain run did.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { assemblingPrograms, examples, nativeTrace, withWorkbench } from "./support.mjs";

/// The programs to travel in: every example and random programs, some with inputs.
function programs() {
  const list = examples.map((example) => ({
    name: example.name,
    text: example.text,
    bytes: readFileSync(example.path),
    steps: 3000,
    inputs: [],
  }));
  for (const { seed, text, random } of assemblingPrograms(40)) {
    const inputs =
      random.next() < 0.5
        ? [
            ["r1", random.below(65536)],
            ["z", random.below(2)],
          ]
        : [];
    list.push({
      name: `seed ${seed}`,
      text,
      bytes: Buffer.from(text, "latin1"),
      steps: 1 + random.below(2000),
      inputs,
    });
  }
  return list;
}

/// The state after a trace line: registers (PC last), flags.
const traced = (line) => ({ r: line.r, z: line.z, c: line.c });
const shown = (state) => ({ r: [...state.r, state.pc], z: state.z, c: state.c });

/// A fresh workbench's state and LCD after a plain run of `steps` words.
function plainRun(program, steps) {
  return withWorkbench((wb) => {
    wb.assemble(program.text);
    for (const [name, value] of program.inputs) wb.setInput(name, value);
    const ran = wb.run(steps);
    return { ran, state: wb.state(), lcd: wb.lcd() };
  });
}

test("goTo and stepBack reach the states of plain runs, and runs go on from them alike", () => {
  for (const program of programs()) {
    const trace = nativeTrace(program.bytes, program.steps, program.inputs).filter(
      (line) => line.outcome !== "illegal",
    );
    withWorkbench((wb) => {
      wb.assemble(program.text);
      for (const [name, value] of program.inputs) wb.setInput(name, value);
      const start = wb.state();
      const end = wb.run(program.steps);
      assert.equal(end.steps, trace.length, program.name);
      const final = { state: wb.state(), lcd: wb.lcd() };
      const check = (k) => {
        assert.equal(wb.position(), k);
        assert.deepEqual(
          shown(wb.state()),
          k === 0 ? shown(start) : traced(trace[k - 1]),
          `${program.name} at ${k}`,
        );
      };
      const points = [0, 1, end.steps >> 1, end.steps - 1, end.steps].filter(
        (k) => k >= 0 && k <= end.steps,
      );
      for (const k of points) {
        assert.equal(wb.goTo(k), true);
        check(k);
        const plain = plainRun(program, k);
        assert.deepEqual(wb.state(), plain.state, `${program.name} at ${k}`);
        assert.deepEqual(wb.lcd(), plain.lcd, `${program.name}: LCD at ${k}`);
      }
      assert.equal(wb.goTo(end.steps + 1), false, "no step past the end");
      for (let k = end.steps; k > Math.max(0, end.steps - 5); --k) {
        assert.equal(wb.stepBack(), true);
        check(k - 1);
      }
      // From the middle the rest of the run gives the same end.
      const middle = end.steps >> 1;
      wb.goTo(middle);
      assert.equal(wb.run(end.steps - middle).steps, end.steps - middle);
      assert.deepEqual(wb.state(), final.state, program.name);
      assert.deepEqual(wb.lcd(), final.lcd, program.name);
    });
  }
});

test("breakpoints, run to line and run back stop where the native trace has the line at PC", () => {
  for (const program of programs()) {
    const trace = nativeTrace(program.bytes, program.steps, program.inputs);
    // trace[k].line is the line of the word about to run at step k.
    const lines = [...new Set(trace.map((entry) => entry.line))]
      .filter((line) => line !== null)
      .slice(0, 3);
    for (const line of lines) {
      const stops = trace.flatMap((entry, k) => (entry.line === line && k > 0 ? [k] : []));
      withWorkbench((wb) => {
        wb.assemble(program.text);
        for (const [name, value] of program.inputs) wb.setInput(name, value);
        // A run never stops at the word it starts on: the stops are the steps after the first.
        const first = wb.runToLine(line, program.steps);
        if (stops.length > 0 && stops[0] <= program.steps) {
          assert.deepEqual(
            first,
            { steps: stops[0], outcome: "breakpoint" },
            `${program.name} line ${line}`,
          );
          assert.equal(wb.selectedLine(), line);
        }
        wb.goTo(0);
        wb.setBreakpoint(line, true);
        let at = 0;
        for (const stop of stops.slice(0, 4)) {
          const ran = wb.run(program.steps);
          assert.deepEqual(
            ran,
            { steps: stop - at, outcome: "breakpoint" },
            `${program.name} line ${line}`,
          );
          at = stop;
        }
        // Back from the end of the plain run: each earlier stop, then the start.
        wb.setBreakpoint(line, false);
        wb.goTo(0);
        const end = wb.run(program.steps).steps;
        wb.setBreakpoint(line, true);
        const behind = stops.filter((k) => k < end).reverse();
        for (const stop of [...behind.slice(0, 3), ...(behind.length <= 3 ? [0] : [])]) {
          assert.equal(wb.runBack(), stop, `${program.name} line ${line}`);
          assert.equal(wb.position(), stop);
        }
      });
    }
  }
});

test("a long run travels over its snapshots as exactly as a short one", () => {
  // More than 2^23 words, so that goTo starts from a snapshot taken on the way.
  const program = {
    text: "loop adds r0 r0 #1\n     str r0 r0\n     cmp r0 r1\n     bne loop\n     b loop\n",
    inputs: [["r1", 0xfff0]],
  };
  const steps = 20_000_000;
  withWorkbench((wb) => {
    wb.assemble(program.text);
    for (const [name, value] of program.inputs) wb.setInput(name, value);
    assert.deepEqual(wb.run(steps), { steps, outcome: "budget" });
    for (const k of [8_388_607, 8_388_608, 12_345_679, 19_999_999]) {
      assert.equal(wb.goTo(k), true);
      const plain = plainRun(program, k);
      assert.deepEqual(wb.state(), plain.state, `at ${k}`);
      assert.deepEqual(wb.lcd(), plain.lcd, `LCD at ${k}`);
    }
    assert.equal(wb.stepBack(), true);
    assert.deepEqual(wb.state(), plainRun(program, 19_999_998).state);
  });
});
