// The picture of a word: the word at PC follows the machine, any program address can be asked,
// labels name branch targets, and bad arguments are refused.
import assert from "node:assert/strict";
import { test } from "node:test";
import { withWorkbench } from "./support.mjs";

const source = " mov r2 #5\n mov r3 #7\nloop add r1 r3 r2\n cmp r1 #12\n bne loop\n str r1 r2\n";

test("the picture follows PC and shows each part of the word", () => {
  withWorkbench((wb) => {
    assert.equal(wb.assemble(source).ok, true);
    wb.step();
    wb.step();
    const add = wb.wordPicture(-1, "light");
    assert.match(add, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    for (const text of ["0:2  add r1 r3 r2", "r3 = 7", "r2 = 5", "= 12", "r1 ← 12", "#ffffff"]) {
      assert.ok(add.includes(text), text);
    }
    wb.step();
    wb.step();
    const branch = wb.wordPicture(-1, "dark");
    for (const text of ["bne loop", "condition ne", "Z is 1: fails", "skipped", "#1e1e1e"]) {
      assert.ok(branch.includes(text), text);
    }
    assert.equal(wb.wordPicture(4, "dark"), branch, "an address names the same word");
    const store = wb.wordPicture(5, "light");
    for (const text of ["str r1 r2", "[5] ← 12", "grey 12 at 5,0"]) {
      assert.ok(store.includes(text), text);
    }
  });
});

test("a bad address or theme is refused", () => {
  withWorkbench((wb) => {
    assert.throws(() => wb.wordPicture(3584, "light"), /address must be -1 .* not 3584/);
    assert.throws(() => wb.wordPicture(-2, "light"), RangeError);
    assert.throws(() => wb.wordPicture(0, "blue"), /theme must be "light" or "dark", not "blue"/);
    wb.assemble(source);
    assert.match(wb.wordPicture(3583, "light"), /13:255  equ #&amp;ffff/);
  });
});
