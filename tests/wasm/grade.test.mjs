// korin.grade against korin-cli test --report json: the same objects for the examples with
// their images, for failing and broken submissions, assembled programs and other bases, and the
// same message for a test file that cannot be used.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { test } from "node:test";
import { examples, korin, readPgm, runCli, withScratch } from "./support.mjs";

/// The JSON report of korin-cli test, one object per source.
function nativeReport(args) {
  const ran = runCli(["test", ...args, "--report", "json"]);
  return ran.stdout
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line));
}

/// korin-cli test's text report, made from each case's text as grade gives it.
function textReport(graded) {
  let report = "";
  let passed = 0;
  let failed = 0;
  for (const source of graded) {
    for (const { status, text } of source.tests) {
      status === "passed" ? ++passed : ++failed;
      report += `${text.line.slice(0, 5)}${source.source}: ${text.line.slice(5)}\n`;
      report += text.details.map((line) => `    ${line}\n`).join("");
    }
  }
  return `${report}${passed} passed, ${failed} failed\n`;
}

/// grade's objects without the case texts and differences: the objects of korin-cli's JSON report.
const withoutTexts = (graded) =>
  graded.map((source) => ({
    ...source,
    tests: source.tests.map(({ text, differences, ...rest }) => rest),
  }));

/// Each difference of a case is one of its failure lines, in their order.
function assertDifferencesAsFailures(graded, message) {
  for (const { tests } of graded) {
    for (const { output, differences } of tests) {
      let from = 0;
      for (const { what, expected, actual } of differences) {
        const at = output.indexOf(`${what}: expected ${expected}, actual ${actual}`, from);
        assert.ok(at >= from, `${message}: ${what} in ${output}`);
        from = at + 1;
      }
    }
  }
}

/// Both reports of korin-cli test: grade's objects as its JSON report, their case texts as its
/// text report.
function assertGradedAsNative(graded, args, message) {
  assert.deepEqual(withoutTexts(graded), nativeReport(args), message);
  assertDifferencesAsFailures(graded, message);
  assert.equal(textReport(graded), runCli(["test", ...args]).stdout, message);
}

/// The pixels of an image (PNG or PGM) as korin-cli puts it onto the LCD.
function imagePixels(path) {
  return withScratch((folder) => {
    const empty = join(folder, "empty.txt");
    const lcd = join(folder, "lcd.pgm");
    writeFileSync(empty, "");
    runCli(["run", empty, "--steps", "0", "--lcd-in", path, "--lcd", lcd]);
    return readPgm(lcd);
  });
}

/// The images a test file names, by the names it gives them.
function imagesOf(testFile) {
  const names = [...readFileSync(testFile, "utf8").matchAll(/"([^"]+\.(?:png|pgm))"/g)].map(
    (m) => m[1],
  );
  return Object.fromEntries(
    names.map((name) => [name, imagePixels(join(dirname(testFile), name))]),
  );
}

test("every example grades as korin-cli grades it", () => {
  for (const example of examples) {
    const testFile = example.path.replace(/\.txt$/, ".toml");
    const graded = korin.grade(
      [{ name: example.path, source: example.text }],
      readFileSync(testFile, "utf8"),
      imagesOf(testFile),
      { testFile: basename(testFile) },
    );
    assertGradedAsNative(graded, [example.path, "--tests", testFile], example.name);
  }
});

const doubling = `steps = 1000

[[case]]
name = "doubles five"
points = 2
given.r1 = 5
given.r3 = 0x0100
expect.outcome = "halted"
expect.r2 = 10
expect.pixels = { "0x0100" = 10 }

[[case]]
name = "doubles zero"
points = 0.5
expect.outcome = "halted"
expect.r2 = 0
expect.line = 3

[[case]]
name = "paints nothing else"
steps = 3
given.lcd = "blank.pgm"
expect.lcd = "blank.pgm"
expect.outcome = "budget"
`;

const submissions = {
  "alice.txt": " add r2 r1 r1\n str r2 r3\nend b end\n",
  "bob.txt": " add r2 r1 #1\n str r2 r3\nend b end\n",
  "carol.txt": " add r2 r1 #16\nend b end\n",
  "dave.txt": " add r2 r1 r1\n str r2 r3\n mov r1 #\u00e6\nend b end\n",
};

test("failing, broken and assembled submissions grade as korin-cli grades them, in every base", () => {
  withScratch((folder) => {
    const testFile = join(folder, "doubling.toml");
    writeFileSync(testFile, doubling);
    const blank = new Uint8Array(65536).fill(255);
    blank[0x0100] = 7;
    writeFileSync(
      join(folder, "blank.pgm"),
      Buffer.concat([Buffer.from("P5\n256 256\n255\n"), blank]),
    );
    const paths = Object.keys(submissions).map((name) => join(folder, name));
    for (const [name, text] of Object.entries(submissions)) {
      writeFileSync(join(folder, name), Buffer.from(text, "latin1"));
    }
    const sources = paths.map((path, n) => ({ name: path, source: Object.values(submissions)[n] }));
    for (const base of ["dec", "hex", "bin"]) {
      const graded = korin.grade(
        sources,
        doubling,
        { "blank.pgm": blank },
        { testFile: "doubling.toml", base },
      );
      assertGradedAsNative(graded, [...paths, "--tests", testFile, "--base", base], base);
      assert.ok(
        graded.some((source) => source.score < source.max_score),
        "some case fails",
      );
    }
    // An assembled program: the words of alice.txt, as --assembled reads progbin.txt.
    runCli(["asm", paths[0], "-o", folder]);
    const listing = join(folder, "progbin.txt");
    const words = readFileSync(listing, "latin1")
      .trim()
      .split(/\r\n/)
      .map((line) => parseInt(line, 2));
    assertGradedAsNative(
      korin.grade(
        [{ name: listing, words: new Uint16Array(words) }],
        doubling,
        { "blank.pgm": blank },
        { testFile: "doubling.toml" },
      ),
      [listing, "--assembled", "--tests", testFile],
    );
  });
});

test("a failed case's differences and LCD pictures are what its run left", () => {
  const blank = new Uint8Array(65536).fill(255);
  const [alice, bob] = korin.grade(
    ["alice.txt", "bob.txt"].map((name) => ({ name, source: submissions[name] })),
    doubling,
    { "blank.pgm": blank },
    { testFile: "doubling.toml", lcdDiffs: true },
  );
  // alice passes the first two; her store to address 0 paints the pixel the third keeps white.
  assert.deepEqual(
    alice.tests.map((test) => test.differences),
    [
      [],
      [],
      [
        { what: "outcome", expected: "budget", actual: "halted" },
        { what: "pixel 0x0000 (column 0, row 0)", expected: "255", actual: "0" },
      ],
    ],
  );
  assert.deepEqual(bob.tests[0].differences, [
    { what: "r2", expected: "10", actual: "6" },
    { what: "pixel 0x0100 (column 0, row 1)", expected: "10", actual: "6" },
  ]);
  // bob's 6 where 10 is expected: red in the picture, 6 in the LCD beside it, the rest alike.
  const { lcdDiff, lcdActual } = bob.tests[0];
  assert.equal(lcdDiff.length, 3 * 65536);
  assert.equal(lcdActual.length, 65536);
  assert.deepEqual([...lcdDiff.subarray(3 * 0x0100, 3 * 0x0101)], [255, 0, 0]);
  assert.equal(lcdActual[0x0100], 6);
  assert.deepEqual([...lcdDiff.subarray(0, 3)], [lcdActual[0], lcdActual[0], lcdActual[0]]);
  assert.equal(bob.tests[1].lcdDiff, undefined, "a case that checks no LCD has no picture");
  assert.equal(bob.tests[1].lcdActual, undefined);
});

test("testCases reads each case's name and line without running it", () => {
  const tests = `steps = 10
defaults.given.r6 = 1

[[case]]
given.r1 = 0x10
given.z = 1
[[case]]
name = "second"
given.lcd = "in.png"
`;
  assert.deepEqual(korin.testCases(tests, "lab.toml"), [
    { name: "case 1", line: 4 },
    { name: "second", line: 7 },
  ]);
  assert.throws(() => korin.testCases("[[case]]\nexpect.r9 = 1\n", "lab.toml"), {
    message: "lab.toml:2: unknown key 'expect.r9'",
  });
});

test("testImages names the images grade wants, each once, as the test file gives them", () => {
  const tests = (lcd) =>
    `[[case]]\ngiven.lcd = "${lcd}"\nexpect.lcd = "out.png"\n[[case]]\nexpect.lcd = "${lcd}"\n`;
  const cases = [
    [doubling, [], ["blank.pgm"]],
    [tests("in.pgm"), ["tests.toml"], ["out.png", "in.pgm"]],
    [tests("pictures/in.png"), ["course/lab1.toml"], ["out.png", "pictures/in.png"]],
    // A file that is no TOML names none; grade says what is wrong with it.
    ["steps = [\n", [], []],
  ];
  for (const [text, testFile, names] of cases) {
    assert.deepEqual(korin.testImages(text, ...testFile), names, text);
  }
});

test("a test file that cannot be used throws korin-cli's message", () => {
  withScratch((folder) => {
    const cases = [
      ["syntax", "steps = [\n"],
      ["unknown key", "[[case]]\nexpect.r9 = 1\n"],
      ["missing image", '[[case]]\nexpect.lcd = "none.png"\n'],
    ];
    for (const [what, text] of cases) {
      const testFile = join(folder, "tests.toml");
      writeFileSync(testFile, text);
      const native = runCli(["test", join(folder, "x.txt"), "--tests", testFile]).stderr;
      assert.throws(
        () => korin.grade([{ name: "x.txt", source: "" }], text, {}, { testFile }),
        (error) => {
          if (what === "missing image") {
            // korin-cli names the system's reason; the module, that no such image was given.
            assert.match(
              error.message,
              /^.*tests\.toml:2: cannot read none\.png: no such image given$/,
            );
          } else {
            assert.equal(`korin-cli: ${error.message}\n`, native, what);
          }
          return true;
        },
      );
    }
  });
});
