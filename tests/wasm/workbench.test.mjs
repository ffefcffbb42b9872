// The Workbench's own faces: the displays against korin-cli's, the controls through a session,
// change tints, the views' rows, pixel provenance, inputs before the first word, and the errors
// of arguments the core cannot take.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { examples, nativeRun, runCli, withScratch, withWorkbench } from "./support.mjs";
import { join } from "node:path";
import { writeFileSync } from "node:fs";

test("the display texts are korin-cli's displays in every base", () => {
  for (const example of examples) {
    for (const steps of [0, 9, 100000]) {
      withWorkbench((wb) => {
        wb.assemble(example.text);
        wb.run(steps);
        for (const base of ["dec", "hex", "bin"]) {
          const texts = wb.texts(base);
          const shown = `${texts.registers}${texts.flags}\r\n${texts.instruction}\r\n`.replace(
            /\r\n/g,
            "\n",
          );
          const native = runCli(["run", example.path, "--steps", String(steps), "--base", base]);
          assert.equal(shown, native.stdout, `${example.name}, ${steps} steps, ${base}`);
        }
      });
    }
  }
});

test("controls, run state and selected line follow a session as the window's do", () => {
  withWorkbench((wb) => {
    assert.equal(wb.runState(), "notAssembled");
    assert.deepEqual(
      [wb.controls().run, wb.controls().step, wb.controls().assemble, wb.controls().runCaption],
      [false, false, true, "&Run"],
    );
    const failed = wb.assemble(" mov r1 #1\n add r9 r1 r1\n");
    assert.deepEqual(failed, {
      ok: false,
      line: 2,
      kind: "line",
      title: "Syntax Error!",
      message: "Bad destination Register - 'r9'",
      lostBreakpoints: [],
    });
    assert.equal(wb.selectedLine(), 2);
    assert.equal(wb.controls().run, false);
    // A reach error's box has two lines.
    const far = wb.assemble(`a ldr r1 b\n${" nop\n".repeat(16)}b nop\n`);
    assert.equal(far.message, "Label 'b'out of reach at position 17\r\nReach is 0-15");
    assert.equal(far.kind, "reach");

    assert.equal(wb.assemble(" mov r1 #1\n mov r2 #2\nend b end\n").ok, true);
    assert.equal(wb.runState(), "idle");
    assert.deepEqual(wb.controls(), {
      assemble: true,
      run: true,
      step: true,
      reset: true,
      stepBack: true,
      runBack: true,
      toCursor: true,
      timeline: true,
      runCaption: "&Run",
    });
    assert.equal(wb.selectedLine(), 1);
    assert.deepEqual(wb.step(), { steps: 1, outcome: "budget" });
    assert.equal(wb.selectedLine(), 2);
    assert.deepEqual(wb.run(100), { steps: 2, outcome: "halted" });
    assert.equal(wb.selectedLine(), 3);
    assert.deepEqual(wb.step(), { steps: 1, outcome: "halted" });
    wb.reset();
    assert.deepEqual([wb.position(), wb.length(), wb.selectedLine()], [0, 0, 1]);
    assert.equal(wb.stepBack(), false);
  });
});

test("changes name what differs from the stop before, counted from the Assemble or Reset", () => {
  withWorkbench((wb) => {
    wb.assemble(" mov r1 #1\n adds r2 r1 #3\n mov r1 #1\nend b end\n");
    const none = { registers: Array(8).fill(false), z: false, c: false, page: false };
    const registers = (...changed) => [0, 1, 2, 3, 4, 5, 6, 7].map((n) => changed.includes(n));
    wb.step();
    assert.deepEqual(
      wb.changes(),
      { registers: registers(1, 7), z: false, c: false, page: false },
      "the first stop compares with the machine as assembled, as the window's tints do",
    );
    wb.step();
    assert.deepEqual(wb.changes(), { registers: registers(2, 7), z: true, c: false, page: false });
    wb.step();
    assert.deepEqual(wb.changes().registers, registers(7));
    assert.equal(wb.stepBack(), true);
    assert.deepEqual(wb.changes().registers, registers(7));
    assert.equal(wb.goTo(0), true);
    assert.deepEqual(wb.changes(), {
      registers: registers(1, 2, 7),
      z: true,
      c: false,
      page: false,
    });
    wb.reset();
    assert.deepEqual(wb.changes(), none);
  });
});

test("the program and memory rows, data memory and pixel provenance of a run", () => {
  withWorkbench((wb) => {
    const source =
      "start mov r1 #7\n      mov r2 #&42\n      str r1 r2\n      str r2 #3\nend   b end\n";
    wb.assemble(source);
    assert.deepEqual(wb.labels(), [
      { name: "start", address: 0, line: 1 },
      { name: "end", address: 4, line: 5 },
    ]);
    // Branch targets by their labels; words past the program as the fill word.
    assert.deepEqual(wb.programRows(3, 3, "hex"), [
      { address: "0:03", word: "E25A", instruction: "str r2 #3", line: 4 },
      { address: "0:04", word: "C004", instruction: "b end", line: 5 },
      { address: "0:05", word: "FFFF", instruction: "equ #&ffff", line: 0 },
    ]);
    assert.deepEqual(wb.programRows(3583, 1, "bin")[0].address, "13:11111111");
    assert.equal(
      wb.programRows(3580, 10, "dec").length,
      4,
      "rows stop at the end of program memory",
    );
    wb.run(100);
    assert.deepEqual(wb.memoryRows(0x42, 1, "hex"), [
      { address: "0042", value: "0007", grey: "07" },
    ]);
    assert.deepEqual([...wb.readData(0x42, 1)], [7]);
    assert.deepEqual([...wb.readData(3, 1)], [0x42]);
    assert.equal(wb.lcd()[0x42], 7);
    assert.deepEqual(wb.lastStore(0x42), { step: 3, address: 2, line: 3 });
    assert.equal(wb.lastStore(0x43), null);
    assert.equal(
      wb.pixelReadout(0x42, 0, "dec"),
      "x 66 y 0 @66 = 7\ngrey 7, stored at step 3 by line 3",
    );
    // A click on the pixel: back to just before the store that painted it.
    const before = wb.beforeLastStore(0x42);
    assert.equal(before, 2);
    assert.equal(wb.goTo(before), true);
    assert.equal(wb.lcd()[0x42], 255);
    assert.equal(wb.selectedLine(), 3);
    assert.equal(wb.lastWordStore(), null);
    wb.step();
    assert.equal(wb.lastWordStore(), 0x42);
    assert.equal(wb.beforeLastStore(0x43), null);
  });
});

test("breakpoints belong to lines: hollow without words, moved by edits", () => {
  withWorkbench((wb) => {
    wb.assemble(" mov r1 #1\nlabel\n add r1 r1 #1\nend b end\n");
    wb.setBreakpoint(2, true);
    assert.equal(wb.toggleBreakpoint(3), true);
    assert.deepEqual(wb.breakpoints(), [
      { line: 2, hollow: true },
      { line: 3, hollow: false },
    ]);
    assert.deepEqual(wb.run(100), { steps: 1, outcome: "breakpoint" });
    wb.editLines(1, 0, 2); // two lines inserted after line 1
    assert.deepEqual(
      wb.breakpoints().map((b) => b.line),
      [4, 5],
    );
    assert.deepEqual(
      wb.run(100),
      { steps: 2, outcome: "halted" },
      "the mapped words moved with their lines",
    );
    wb.clearBreakpoints();
    assert.deepEqual(wb.breakpoints(), []);
  });
});

test("inputs before the first word run as korin-cli's --set, --pixel and --lcd-in", () => {
  const source = " ldr r3 r1\n add r4 r3 r2\n ldr r5 #9\nend b end\n";
  const lcd = new Uint8Array(65536).map((_, n) => (n * 7) & 255);
  withScratch((folder) => {
    const image = join(folder, "in.pgm");
    writeFileSync(image, Buffer.concat([Buffer.from("P5\n256 256\n255\n"), lcd]));
    const options = [
      "--lcd-in",
      image,
      "--pixel",
      "256=17",
      "--set",
      "r1=0x0100",
      "--set",
      "r2=1000",
      "--set",
      "c=1",
      "--set",
      "pc=0",
    ];
    const native = nativeRun(Buffer.from(source), 100, options);
    withWorkbench((wb) => {
      wb.assemble(source);
      assert.equal(wb.loadLcd(lcd), true);
      assert.equal(wb.setPixel(256, 17), true);
      for (const [name, value] of [
        ["r1", 0x100],
        ["r2", 1000],
        ["c", true],
        ["pc", 0],
      ]) {
        assert.equal(wb.setInput(name, value), true, name);
      }
      const ran = wb.run(100);
      assert.deepEqual([...wb.state().r, wb.state().pc], native.run.registers);
      assert.equal(ran.steps, native.run.steps);
      assert.deepEqual(wb.lcd(), native.lcd);
      assert.deepEqual(wb.state().r.slice(3, 6), [17, 1017, (9 * 7) & 255]);
      // Once a word has run, inputs would leave the history untrue: refused.
      assert.equal(wb.setInput("r1", 1), false);
      assert.equal(wb.setPixel(0, 1), false);
      assert.equal(wb.writeData(0, [1]), false);
      wb.reset();
      for (const [what, accepted] of [
        [wb.setInput("r9", 1), false],
        [wb.setInput("z", 2), false],
        [wb.setInput("r1", 65536), false],
        [wb.setInput("r1", 1.5), false],
        [wb.setPixel(65536, 0), false],
        [wb.setPixel(0, 256), false],
        [wb.loadLcd(new Uint8Array(100)), false],
        [wb.writeData(65535, [1, 2]), false],
        [wb.writeData(65534, [1, 2]), true],
      ]) {
        assert.equal(what, accepted);
      }
      assert.deepEqual([...wb.readData(65534, 5)], [1, 2], "rows stop at the end of data memory");
    });
  });
});

test("arguments the core cannot take throw a RangeError and change nothing", () => {
  withWorkbench((wb) => {
    wb.assemble(" mov r1 #1\nend b end\n");
    for (const bad of [-1, 1.5, NaN, Infinity, 2 ** 54]) {
      assert.throws(() => wb.run(bad), RangeError, String(bad));
      assert.throws(() => wb.goTo(bad), RangeError, String(bad));
    }
    assert.throws(() => wb.texts("oct"), RangeError);
    assert.throws(() => wb.programRows(0, 1, "decimal"), RangeError);
    assert.equal(wb.position(), 0);
    assert.deepEqual(wb.run(10), { steps: 2, outcome: "halted" });
  });
});
