// The editor functions: disassembly against korin-cli disasm, colours and hover texts at the
// positions of JavaScript strings, the live check's status line, label references, "Go to"
// addresses, which files a frontend reads.
import assert from "node:assert/strict";
import { readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  assemblingPrograms,
  examples,
  korin,
  listingWords,
  runCli,
  withScratch,
} from "./support.mjs";

test("disassembly is korin-cli disasm's, and assembles back to the same words", () => {
  withScratch((folder) => {
    const sources = [...examples.map((e) => e.path)];
    for (const { seed, text } of assemblingPrograms(30, 1000)) {
      const path = join(folder, `seed${seed}.txt`);
      writeFileSync(path, text, "latin1");
      sources.push(path);
    }
    // Every word the machine knows, 3584 at a time.
    for (let first = 0; first < 65536; first += 3584) {
      const path = join(folder, `words${first}.txt`);
      const words = Array.from(
        { length: Math.min(3584, 65536 - first) },
        (_, n) => ` equ #${first + n}`,
      );
      writeFileSync(path, words.join("\n"));
      sources.push(path);
    }
    for (const source of sources) {
      assert.equal(runCli(["asm", source, "-o", folder]).status, 0, source);
      const listing = join(folder, "progbin.txt");
      const words = listingWords(readFileSync(listing));
      const text = korin.disassemblySource(words);
      assert.equal(text, runCli(["disasm", listing]).stdout, source);
      const lines = korin.disassemble(new Uint16Array(words));
      assert.deepEqual(
        lines.map((line) => line.word),
        words,
      );
      const check = new korin.LiveCheck();
      assert.deepEqual([...check.check(text).words], words, `${source} assembles back`);
      check.delete();
    }
  });
});

test("colours are spans of the JavaScript string, also after characters of two units", () => {
  const cases = [
    [
      "loop adds r0 r0 #1 'x",
      [
        [0, 4, "label"],
        [5, 4, "mnemonic"],
        [10, 2, "register"],
        [13, 2, "register"],
        [16, 2, "literal"],
        [19, 2, "ignored"],
      ],
    ],
    // The emoji takes two units and reads as one blank.
    [
      " add\u{1F600}r1 r2 r3",
      [
        [1, 3, "mnemonic"],
        [4, 2, "ignored"],
        [6, 2, "register"],
        [9, 2, "register"],
        [12, 2, "register"],
      ],
    ],
    [
      " bne \u00e6\u00f8\u00e5 ",
      [
        [1, 3, "mnemonic"],
        [5, 3, "labelReference"],
      ],
    ],
    [" xyz r1", []],
  ];
  for (const [line, spans] of cases) {
    assert.deepEqual(
      korin.classifyLine(line).map((s) => [s.start, s.length, s.kind]),
      spans,
      line,
    );
  }
});

test("hover texts at string positions, with labels from the last check", () => {
  const line = " add\u{1F600}r1 r2 #&10";
  assert.match(korin.hoverText(line, 1), /^add rd rb ra/);
  assert.equal(korin.hoverText(line, 4), "", "inside the emoji");
  assert.equal(korin.hoverText(line, 5), "");
  assert.equal(korin.hoverText(line, 6), korin.hoverText(" add r1 r2 #&10", 5));
  assert.match(korin.hoverText(line, 13), /^#&10: decimal 16,/);
  // A mnemonic's help is its hover text, whatever case it is written in.
  assert.equal(korin.mnemonicHelp("ADDS"), korin.hoverText(" adds r1 r1 r1", 1));
  assert.equal(korin.mnemonicHelp("bne").split("\n").length, 3);
  assert.equal(korin.mnemonicHelp("xyz"), "");
  const check = new korin.LiveCheck();
  assert.equal(check.hoverText(" b end", 3), korin.hoverText(" b end", 3), "no check yet");
  check.check(" nop\nend b end\n");
  assert.equal(check.hoverText(" b end", 3), "refers to label end: address 1");
  check.delete();
});

test("the live check tells the status line's text", () => {
  const check = new korin.LiveCheck();
  const cases = [
    ["", { errorLine: 0, status: "No words", wordCount: 0 }],
    [" nop\n", { errorLine: 0, status: "1 word, at address 0", wordCount: 1 }],
    [
      " org #255\n nop\n nop\n",
      {
        errorLine: 0,
        status: "2 words, the last at address 256 (page 1, offset 0)",
        wordCount: 257,
      },
    ],
    [
      " nop\n add r1 r2 #99\n",
      { errorLine: 2, status: "line 2: Bad immediate - '#99'", wordCount: 2 },
    ],
    [
      `a ldr r1 b\n${" nop\n".repeat(16)}b nop\n`,
      {
        errorLine: 1,
        status: "line 1: Label 'b'out of reach at position 17 Reach is 0-15",
        wordCount: 18,
      },
    ],
  ];
  for (const [source, expected] of cases) {
    const checked = check.check(source);
    assert.deepEqual(
      { errorLine: checked.errorLine, status: checked.status, wordCount: checked.wordCount },
      expected,
      source,
    );
    assert.equal(checked.error === null, expected.errorLine === 0);
    assert.equal(checked.words.length, checked.error ? 0 : expected.wordCount);
  }
  check.delete();
});

test("the live check lists every error with the span of its token in the string", () => {
  const check = new korin.LiveCheck();
  // CR LF and LF line ends; the emoji is two units of the string and one byte to the assembler.
  const source = "x\u{1F600} add r1 r2 #16\r\n nop\n foo r1\n add r1 r2\nq b nowhere\n";
  const checked = check.check(source);
  assert.deepEqual(
    checked.errors.map(({ line, kind, start, length, message }) => [
      line,
      kind,
      source.split(/\r?\n/)[line - 1].slice(start, start + length),
      start,
      message,
    ]),
    [
      [1, "line", "#16", 14, "Bad immediate - '#16'"],
      [3, "line", "foo", 1, "Unknown instruction - 'foo'"],
      [4, "line", "", 10, "Bad Register - ''"],
      [5, "undefinedLabel", "nowhere", 4, "Unknown label - 'nowhere'"],
    ],
  );
  const { start, length, ...first } = checked.errors[0];
  assert.deepEqual([first, start, length], [checked.error, 14, 3]);
  assert.deepEqual(check.check(" nop\n").errors, []);
  check.delete();
});

test("label references: every use by name, line and position", () => {
  const source = "Top b top\r\n\n bne \u{1F600} Top\n ldr r1 x\n bl top\nx nop\n";
  assert.deepEqual(korin.labelReferences(source), [
    { name: "top", line: 1, start: 6, length: 3 },
    { name: "top", line: 3, start: 8, length: 3 },
    { name: "x", line: 4, start: 8, length: 1 },
    { name: "top", line: 5, start: 4, length: 3 },
  ]);
});

test("Go to takes every literal form, read as the assembler reads it (in lower case)", () => {
  const cases = [
    ["4096", 4096],
    ["&1000", 4096],
    ["#%1000000000000", 4096],
    ["1<<12", 4096],
    ['"A', 97],
    ["-1", 65535],
    ["", null],
    ["x", null],
    ["70000", null],
  ];
  for (const [text, address] of cases) assert.equal(korin.parseAddress(text), address, text);
});

test("readRefusal says of a file what korin-cli says when it does not read it", () =>
  withScratch((folder) => {
    const limit = 64 * 2 ** 20;
    const huge = join(folder, "huge.txt");
    writeFileSync(huge, "");
    truncateSync(huge, limit + 1);
    for (const [file, regular, size] of [
      ["/dev/zero", false, 0],
      [huge, true, limit + 1],
    ]) {
      const refused = korin.readRefusal(regular, size);
      assert.equal(runCli(["asm", file]).stderr, `korin-cli: cannot read ${file}: ${refused}\n`);
    }
    assert.equal(korin.readRefusal(true, limit), null);
  }));
