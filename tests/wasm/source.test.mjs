// What both frontends take from the module instead of writing it themselves: a source file's
// bytes as editor text and back, as the window reads and writes program.txt; the registers and
// flags a debugger is given, checked as korin-cli's --set checks them; the program's size.
import assert from "node:assert/strict";
import { test } from "node:test";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { korin, runCli, windows1252Text, withScratch, withWorkbench } from "./support.mjs";

test("every byte but a line end reads as its Windows-1252 character and is written back", () => {
  const bytes = Uint8Array.from({ length: 256 }, (_, n) => n).filter((b) => b !== 10 && b !== 13);
  const text = korin.sourceFromBytes(bytes);
  assert.equal(text, windows1252Text(bytes));
  assert.deepEqual(korin.sourceToBytes(text), bytes);
});

test("CR LF, a lone CR and a lone LF each end a line; a save writes CR LF", () => {
  const cases = [
    ["a\r\nb\rc\nd", "a\nb\nc\nd", "a\r\nb\r\nc\r\nd"],
    ["\r\r\n\n\n\r", "\n\n\n\n\n", "\r\n\r\n\r\n\r\n\r\n"],
    ["end\r\n", "end\n", "end\r\n"],
    ["", "", ""],
  ];
  for (const [file, text, saved] of cases) {
    assert.equal(korin.sourceFromBytes(Buffer.from(file, "latin1")), text, JSON.stringify(file));
    assert.deepEqual(korin.sourceToBytes(text), new Uint8Array(Buffer.from(saved, "latin1")));
  }
});

test("bytes that are no Uint8Array are refused, not read as an empty file", () => {
  for (const bytes of [new ArrayBuffer(4), [65, 66], "AB"]) {
    assert.throws(() => korin.sourceFromBytes(bytes), RangeError);
  }
});

test("a file's encoding is noted as korin-cli notes it, and UTF-8 reads as --encoding reads it", () =>
  withScratch((folder) => {
    const cases = [
      // Each with an unknown instruction, so that korin-cli says what it noted.
      [" f #1", null],
      [" f k\xC3\xA4se", "utf-8"],
      ["\xEF\xBB\xBF f", "utf-8"],
      [" f k\xE4se", null], // Windows-1252
      [" f \xC3", null], // cut short
      ["\xFF\xFE \0f\0", "utf-16"],
      [" \0f\0", "utf-16"],
    ];
    for (const [text, hint] of cases) {
      const bytes = new Uint8Array(Buffer.from(text, "latin1"));
      assert.equal(korin.encodingHint(bytes), hint, JSON.stringify(text));
      const file = join(folder, "program.txt");
      writeFileSync(file, bytes);
      const noted = runCli(["asm", file, "-o", folder]).stderr;
      assert.equal(noted.includes("looks like UTF-8"), hint === "utf-8", noted);
      assert.equal(noted.includes("looks like UTF-16"), hint === "utf-16", noted);
    }
    const utf8 = Buffer.from("\uFEFFk\u00E4se \u20AC \u2192\r\nend b end", "utf8");
    assert.equal(korin.sourceFromBytes(utf8, "utf-8"), "k\u00E4se \u20AC ?\nend b end");
    assert.equal(korin.sourceFromBytes(utf8, "windows-1252"), korin.sourceFromBytes(utf8));
    assert.throws(() => korin.sourceFromBytes(utf8, "utf-16"), RangeError);
  }));

test("a character the code page lacks is saved as one ?", () => {
  // A CJK character, an emoji (two UTF-16 units) and a lone surrogate; the euro sign is 0x80.
  const saved = korin.sourceToBytes(" mov r1 #1 ; \u4e00 \u{1F600} \ud800 \u20ac");
  assert.equal(Buffer.from(saved).toString("latin1"), " mov r1 #1 ; ? ? ? \x80");
});

test("given registers and flags are checked as korin-cli --set checks them", () => {
  assert.deepEqual(korin.parseGiven({ r3: 256, R5: "0x20", c: true, z: 0, pc: "300" }), {
    ok: true,
    inputs: [
      { name: "r3", value: 256 },
      { name: "r5", value: 32 },
      { name: "c", value: 1 },
      { name: "z", value: 0 },
      { name: "pc", value: 300 },
    ],
  });
  assert.deepEqual(korin.parseGiven(undefined), { ok: true, inputs: [] });
  // The first bad entry fails all of them, with --set's message for the same NAME=VALUE.
  const bad = [
    [{ r1: 1, r9: 1 }, "r9=1"],
    [{ r1: 65536 }, "r1=65536"],
    [{ r1: -1 }, "r1=-1"],
    [{ r1: 1.5 }, "r1=1.5"],
    [{ r1: true }, "r1=true"],
    [{ r1: "5x" }, "r1=5x"],
    [{ c: 2 }, "c=2"],
    [{ z: "yes" }, "z=yes"],
  ];
  for (const [given, setting] of bad) {
    const parsed = korin.parseGiven(given);
    const native = runCli(["run", "/dev/null", "--set", setting]);
    assert.equal(parsed.ok, false, setting);
    assert.equal(`korin-cli: --set ${parsed.message}\n`, native.stderr, setting);
  }
});

test("programWords is the size of program memory", () => {
  const rows = withWorkbench((wb) => {
    wb.assemble("end b end\n");
    return wb.programRows(0, 1 << 16, "hex");
  });
  assert.equal(korin.programWords, rows.length);
  assert.equal(korin.disassemble(new Uint16Array(korin.programWords)).length, korin.programWords);
});
