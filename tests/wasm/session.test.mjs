// The session as the page's worker and the debug adapter drive it: begin, slices, stop, view.
import { test } from "node:test";
import assert from "node:assert/strict";
import { korin, withWorkbench } from "./support.mjs";

const counter = "loop add r1 r1 #1\n nop\n b loop\n";

/// Slices until the operation ends; the stop and the slices it took.
function sliceToEnd(wb) {
  for (let slices = 1; ; slices++) {
    const slice = wb.slice();
    if (slice.stop) return { stop: slice.stop, slices };
    assert.equal(slice.active, true);
  }
}

test("a run goes in slices, refuses other commands meanwhile and ends on stop", () =>
  withWorkbench((wb) => {
    assert.equal(wb.beginRun(0, false, 2 ** 53), "Assemble the program first");
    wb.setSource("program.txt");
    assert.equal(wb.assemble(counter).ok, true);
    assert.equal(wb.beginRun(0, false, 2 ** 53), null);
    const slice = wb.slice();
    assert.equal(slice.active, true);
    assert.equal(slice.stop, null);
    const running = wb.view("dec");
    assert.equal(running.operation, "run");
    assert.equal(running.controls.runCaption, "S&top");
    assert.ok(running.step > 0);
    assert.equal(wb.sessionStep().refused, "The program is running: pause it first");
    assert.equal(wb.beginRunBack(0), "The program is running: pause it first");
    assert.equal(wb.assemble(counter).refused, "The program is running: pause it first");
    const stop = wb.stop();
    assert.deepEqual(stop, { cause: "stopped", description: "", box: null });
    const stopped = wb.view("dec");
    assert.equal(stopped.operation, "none");
    assert.equal(stopped.selectLine, stopped.pcLine);
    assert.ok(stopped.rate > 0);
  }));

test("breakpoints of another source are refused, lost ones are named after an assembly", () =>
  withWorkbench((wb) => {
    wb.setSource("/work/program.korin");
    wb.assemble(counter);
    assert.deepEqual(wb.setBreakpointsOf("/work/line.korin", [2]), [
      {
        line: 2,
        verified: false,
        message: "Only the program being debugged (/work/program.korin) stops at breakpoints",
      },
    ]);
    assert.deepEqual(
      wb.setBreakpointsOf("/work/program.korin", [3, 4]).map((b) => b.verified),
      [true, false],
    );
    assert.equal(wb.beginRun(0, true, 2 ** 53), null);
    assert.equal(sliceToEnd(wb).stop.cause, "breakpoint");
    assert.equal(wb.view("dec").pcLine, 3);
    assert.deepEqual(wb.assemble("loop add r1 r1 #1\n b loop\n").lostBreakpoints, [3]);
  }));

test("run back and a jump go in slices with progress, and stop where the run was", () =>
  withWorkbench((wb) => {
    wb.setSource("program.txt");
    wb.assemble(counter);
    assert.equal(wb.beginRun(0, false, 3_000_000), null);
    assert.equal(sliceToEnd(wb).stop.cause, "budget");
    wb.setBreakpointsOf("program.txt", [1]);
    assert.equal(wb.beginRunBack(3), null);
    assert.equal(sliceToEnd(wb).stop.cause, "breakpoint");
    assert.equal(wb.view("dec").pcLine, 3);
    assert.deepEqual(
      wb.sessionBreakpoints().map((b) => b.line),
      [1],
    );
    wb.setBreakpointsOf("program.txt", []);
    assert.equal(wb.beginRunBack(0), null);
    const back = sliceToEnd(wb);
    assert.deepEqual(back.stop, {
      cause: "start",
      description: "At the start of the run",
      box: null,
    });
    assert.equal(wb.position(), 0);
    assert.equal(wb.beginGoTo(3_000_001), "There is no step 3000001: the run has 3000000 steps");
    assert.equal(wb.beginGoTo(2_999_999), null);
    assert.equal(sliceToEnd(wb).stop.cause, "reached");
    assert.equal(wb.position(), 2_999_999);
  }));

test("an illegal word ends a run with its box", () =>
  withWorkbench((wb) => {
    wb.assemble(" mov r1 #3\n\n equ #&e1c0\n nop");
    assert.equal(wb.beginRun(0, false, 2 ** 53), null);
    const { stop } = sliceToEnd(wb);
    assert.equal(stop.cause, "illegal");
    assert.deepEqual(stop.box, { title: "", text: "Illegal Instruction!" });
    assert.equal(wb.view("dec").selectLine, 3);
  }));

test("conditions, hit counts and watchpoints decide where a run stops", () =>
  withWorkbench((wb) => {
    wb.setSource("program.txt");
    wb.assemble("loop adds r1 r1 #1\n str r1 r1\n b loop\n");
    const answers = wb.setBreakpointsWith("program.txt", [
      { line: 3, condition: "r1 == 5" },
      { line: 1, condition: "r9" },
    ]);
    assert.deepEqual(
      answers.map((a) => [a.verified, a.message]),
      [
        [true, ""],
        [false, "Unknown value 'r9'"],
      ],
    );
    assert.equal(wb.beginRun(0, false, 2 ** 53), null);
    assert.equal(sliceToEnd(wb).stop.cause, "breakpoint");
    assert.equal(wb.state().r[1], 5);
    wb.setBreakpointsWith("program.txt", [{ line: 3, hitCondition: "2" }]);
    wb.beginRun(0, false, 2 ** 53);
    sliceToEnd(wb);
    assert.equal(wb.state().r[1], 7);

    wb.setBreakpointsOf("program.txt", []);
    wb.setWatchpoints([{ first: 100, last: 100, value: null }]);
    wb.beginRun(0, false, 2 ** 53);
    assert.deepEqual(sliceToEnd(wb).stop, {
      cause: "watch",
      description: "Stored 100 to [100]",
      box: null,
    });
    assert.equal(wb.position(), 3 * 99 + 2);
    assert.throws(() => wb.setWatchpoints([{ first: -1, last: 2, value: null }]), RangeError);
  }));

test("inputs are given at step 0, also after going back to it, and the run replays them", () =>
  withWorkbench((wb) => {
    assert.equal(wb.assemble("loop add r1 r1 #1\n b loop\n").ok, true);
    assert.equal(wb.view("dec").inputs, true);
    wb.sessionStep();
    assert.equal(wb.view("dec").inputs, false);
    assert.equal(wb.setInput("r1", 40), false);
    assert.equal(wb.inputRefusal(), "Inputs are given before the first word: go to step 0");
    assert.equal(wb.beginGoTo(0), null);
    assert.equal(wb.view("dec").inputs, false);
    sliceToEnd(wb);
    assert.equal(wb.view("dec").inputs, true);
    assert.equal(wb.inputRefusal(), null);
    assert.equal(wb.setInput("r1", 40), true);
    assert.equal(wb.length(), 0);
    wb.sessionStep();
    assert.equal(wb.state().r[1], 41);
    wb.sessionStepBack();
    assert.equal(wb.state().r[1], 40);
  }));

test("expressions, log messages and value texts come from the session", () =>
  withWorkbench((wb) => {
    assert.equal(wb.assemble(counter).ok, true);
    wb.setInput("r1", 65535);
    wb.writeData(100, [7]);
    assert.deepEqual(wb.evaluate("r1"), { ok: true, value: 65535 });
    assert.deepEqual(wb.evaluate("[100] == 7"), { ok: true, value: 1 });
    assert.deepEqual(wb.evaluate("pixel 0 0"), { ok: true, value: 255 });
    assert.deepEqual(wb.evaluate("r9"), {
      ok: false,
      message: "Unknown value 'r9'",
    });
    assert.equal(wb.logMessage("r1={r1} [100]={[100]}"), "r1=65535 [100]=7");
    assert.deepEqual(
      ["dec", "hex", "bin", "signed", "grey"].map((form) => korin.valueText(65535, form)),
      ["65535", "FFFF", "1111111111111111", "-1", "255"],
    );
    assert.equal(korin.valueText(65536, "dec"), null);
    assert.equal(korin.valueText(1, "octal"), null);
  }));

test("line counts follow the step the history stands at, in slices after a long run", () =>
  withWorkbench((wb) => {
    wb.setSource("program.txt");
    assert.equal(wb.assemble(counter).ok, true);
    assert.deepEqual(wb.lineCounts(), { complete: true, lines: [] });
    for (let i = 0; i < 4; i++) wb.sessionStep();
    assert.deepEqual(wb.lineCounts(), {
      complete: true,
      lines: [
        { line: 1, count: 2, heat: 5, text: "Ran 2 times" },
        { line: 2, count: 1, heat: 1, text: "Ran once" },
        { line: 3, count: 1, heat: 1, text: "Ran once" },
      ],
    });
    wb.sessionStepBack();
    assert.deepEqual(
      wb.lineCounts().lines.map((l) => l.count),
      [1, 1, 1],
    );
    assert.equal(wb.beginRun(0, false, 3e7), null);
    assert.equal(wb.lineCounts(), null);
    sliceToEnd(wb);
    let counts = wb.lineCounts();
    while (!counts.complete) counts = wb.lineCounts();
    assert.deepEqual(
      counts.lines.map((l) => l.count),
      [1e7 + 1, 1e7 + 1, 1e7 + 1],
    );
    wb.reset();
    assert.deepEqual(wb.lineCounts().lines, []);
  }));

test("a test case runs again in the debugger from its inputs, every step in the history", () =>
  withWorkbench((wb) => {
    const tests =
      'steps = 100\n[[case]]\nname = "one"\ngiven.r1 = 7\n' +
      '[[case]]\nname = "two"\nsteps = 6\ngiven.r1 = 40\ngiven.z = true\n';
    wb.setSource("program.txt");
    assert.equal(wb.runCase(tests, {}, "t.toml", 1), "Assemble the program first");
    assert.equal(wb.assemble(counter).ok, true);
    wb.setBreakpointsOf("program.txt", [2]);
    assert.equal(wb.runCase(tests, {}, "t.toml", 1), null);
    const view = wb.view("dec");
    assert.deepEqual([view.step, view.steps, view.inputs], [6, 6, false]);
    assert.equal(wb.state().r[1], 42);
    wb.beginGoTo(0);
    sliceToEnd(wb);
    assert.deepEqual([wb.state().r[1], wb.state().z], [40, true]);
    // A test file that cannot be used throws what grade throws; an index past the cases too.
    const broken = "[[case]]\nname = 1\n";
    const thrown = (call) => {
      try {
        call();
      } catch (error) {
        return error.message;
      }
      return null;
    };
    const graded = thrown(() =>
      korin.grade([{ name: "p", source: counter }], broken, {}, { testFile: "t.toml" }),
    );
    assert.ok(graded);
    assert.equal(
      thrown(() => wb.runCase(broken, {}, "t.toml", 0)),
      graded,
    );
    assert.equal(
      thrown(() => wb.runCase(tests, {}, "t.toml", 2)),
      "no case 2 in t.toml",
    );
  }));

test("a test case's inputs are given at step 0 with no word run, its picture and pixels too", () =>
  withWorkbench((wb) => {
    const tests =
      '[[case]]\nname = "plain"\n' +
      '[[case]]\nname = "drawn"\ngiven.r1 = 40\ngiven.c = true\ngiven.lcd = "in.png"\n' +
      'given.pixels = { "0x0102" = 9 }\n';
    const picture = new Uint8Array(65536).fill(200);
    picture[5] = 17;
    wb.setSource("program.txt");
    assert.equal(
      wb.giveCase(tests, { "in.png": picture }, "t.toml", 1),
      "Assemble the program first",
    );
    assert.equal(wb.assemble(counter).ok, true);
    for (let n = 0; n < 3; n++) wb.sessionStep();
    assert.equal(wb.giveCase(tests, { "in.png": picture }, "t.toml", 1), null);
    const view = wb.view("dec");
    assert.deepEqual([view.step, view.steps, view.inputs], [0, 0, true]);
    assert.deepEqual([wb.state().r[1], wb.state().c], [40, true]);
    assert.deepEqual([...wb.lcd().subarray(0, 6)], [200, 200, 200, 200, 200, 17]);
    assert.equal(wb.lcd()[0x0102], 9);
    // A step and a step back return to them.
    wb.sessionStep();
    wb.sessionStepBack();
    assert.deepEqual([wb.state().r[1], wb.lcd()[0x0102]], [40, 9]);
    // What runCase refuses, giveCase refuses with the same words, and nothing changes.
    for (const [file, images, index] of [
      ["[[case]]\nname = 1\n", {}, 0],
      [tests, {}, 1],
      [tests, { "in.png": picture }, 2],
    ]) {
      assert.throws(
        () => wb.giveCase(file, images, "t.toml", index),
        (error) => {
          assert.throws(() => wb.runCase(file, images, "t.toml", index), {
            message: error.message,
          });
          return true;
        },
      );
      assert.equal(wb.state().r[1], 40);
    }
  }));

test("Step Over and Step Out run to the return of a call, and the call stack lists the open ones", () =>
  withWorkbench((wb) => {
    wb.setSource("program.txt");
    // outer keeps r6 in r5 over its own call.
    const program =
      " bl outer\nend b end\nouter add r5 r6 #0\n bl inner\n add pc r5 #1\ninner nop\n ret\n";
    assert.equal(wb.assemble(program).ok, true);
    assert.equal(wb.beginStepOut(), "The program is not in a subroutine");
    assert.deepEqual(wb.callStack(), {
      complete: true,
      frames: [{ name: "program", address: 0, line: 1 }],
    });
    for (let i = 0; i < 3; i++) assert.equal(wb.sessionStep().stop, null);
    assert.deepEqual(wb.callStack().frames, [
      { name: "inner", address: 5, line: 6 },
      { name: "outer", address: 3, line: 4 },
      { name: "program", address: 0, line: 1 },
    ]);
    assert.equal(wb.beginStepOut(), null);
    assert.equal(wb.beginStepOver(), "The program is running: pause it first");
    assert.deepEqual(sliceToEnd(wb).stop, { cause: "stepped", description: "", box: null });
    assert.equal(wb.view("dec").pcLine, 5);
    // Back to the start: over the first call, which runs both subroutines.
    assert.equal(wb.beginGoTo(0), null);
    sliceToEnd(wb);
    assert.equal(wb.beginStepOver(), null);
    assert.equal(sliceToEnd(wb).stop.cause, "stepped");
    assert.deepEqual(wb.view("dec").pcLine, 2);
    assert.equal(wb.view("dec").step, 6);
    assert.equal(wb.callStack().frames.length, 1);
  }));

test("After a long run the call stack is followed a slice at every ask, and a logpoint's stop carries on", () =>
  withWorkbench((wb) => {
    wb.setSource("program.txt");
    // A call and a return every four words: step 4n + 1 stands in sub.
    assert.equal(wb.assemble("loop bl sub\n b loop\nsub add r1 r1 #1\n ret\n").ok, true);
    assert.equal(wb.beginRun(0, false, 4 * 2_500_000 + 1), null);
    assert.equal(sliceToEnd(wb).stop.cause, "budget");
    let calls = wb.callStack();
    assert.deepEqual(calls, {
      complete: false,
      frames: [{ name: "(following the run...)", address: 2, line: 3 }],
    });
    let asks = 1;
    for (; !calls.complete; asks++) calls = wb.callStack();
    assert.ok(asks > 2);
    assert.deepEqual(calls.frames, [
      { name: "sub", address: 2, line: 3 },
      { name: "program", address: 0, line: 1 },
    ]);
    // A breakpoint inside sub stops a Step Over of the call; carried on, it ends at the return.
    assert.equal(wb.carryOn(), "No run stopped at a breakpoint here");
    for (let i = 0; i < 3; i++) assert.equal(wb.sessionStep().stop, null);
    wb.setBreakpointsOf("program.txt", [4]);
    assert.equal(wb.beginStepOver(), null);
    assert.equal(sliceToEnd(wb).stop.cause, "breakpoint");
    assert.equal(wb.carryOn(), null);
    assert.equal(sliceToEnd(wb).stop.cause, "stepped");
    assert.equal(wb.view("dec").pcLine, 2);
  }));
