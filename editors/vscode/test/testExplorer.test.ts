// The Test Explorer on a folder of programs and test files, graded by the language server as the
// editor starts it, with VS Code's API played by fakeVscode.ts: discovery, results with the
// core's texts, the difference picture in the LCD panel, refreshing on changes.
import {
  commands,
  contexts,
  controllers,
  fake,
  Reported,
  TestItem,
  TestMessage,
  TestRunProfileKind,
  Uri,
  watchers,
  webviews,
  workspaceRoot,
} from "./fakeVscode";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { after, before, describe, test } from "node:test";
import { deflateSync } from "node:zlib";
import {
  createMessageConnection,
  StreamMessageReader,
  StreamMessageWriter,
} from "vscode-jsonrpc/node";
import { LcdPanel } from "../src/lcdPanel";
import { gradingOf, KorinTests } from "../src/testExplorer";

const root = path.join(__dirname, "../..");
const server = spawn(process.execPath, [path.join(root, "dist/server.js"), "--stdio"], {
  stdio: ["pipe", "pipe", "inherit"],
});
const connection = createMessageConnection(
  new StreamMessageReader(server.stdout!),
  new StreamMessageWriter(server.stdin!),
);
connection.listen();

/** The CRC-32 of PNG's chunks. */
function crc32(bytes: Buffer): number {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) {
      crc = (crc >>> 1) ^ (crc & 1 ? 0xedb88320 : 0);
    }
  }
  return ~crc >>> 0;
}

/** A 256 x 256 PNG file: 8-bit grey (colour type 0) or RGB (2), every pixel `level`. */
function png(colourType: 0 | 2, level: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const typed = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc32(typed));
    return Buffer.concat([length, typed, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(256, 0);
  header.writeUInt32BE(256, 4);
  header.set([8, colourType, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + 256 * (colourType === 0 ? 1 : 3), level);
  row[0] = 0; // no filter
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(Array(256).fill(row)))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const painter = " str r2 r3\nend b end\n";
const paintTests = `steps = 100

[[case]]
name = "paints the grey of r2"
given.r2 = 9
given.r3 = 0x0102
expect.outcome = "halted"
expect.pixels = { "0x0102" = 9 }

[[case]]
name = "paints 12"
given.r2 = 9
given.r3 = 0x0102
expect.r2 = 12
expect.pixels = { "0x0102" = 12 }
`;

const folder = mkdtempSync(path.join(tmpdir(), "korin-tests-"));
const write = (name: string, content: string | Buffer) =>
  writeFileSync(path.join(folder, name), content);
const uri = (name: string) => Uri.file(path.join(folder, name)).toString();

write("paint.txt", painter);
write("paint.toml", paintTests);
write("white.kasm", painter);
write("white.toml", '[[case]]\nname = "leaves the LCD white"\nexpect.lcd = "white.png"\n');
write("white.png", png(0, 255));
write("colour.korin", painter);
write("colour.toml", '[[case]]\nexpect.lcd = "colour.png"\n');
write("colour.png", png(2, 255));
write("broken.txt", painter);
write("broken.toml", "[[case]]\nexpect.r9 = 1\n");
write("alone.toml", "[[case]]\n"); // no program beside it
workspaceRoot.path = folder;

const panel = new LcdPanel(Uri.file(root) as never, () => "nonce");
const debugged: [string, string, number, string][] = [];
const explorer = new KorinTests(gradingOf(connection), panel, async (chosen) => {
  debugged.push([chosen.program.fsPath, chosen.tests.fsPath, chosen.index, chosen.name]);
});
const controller = controllers[0]!;

function children(item: TestItem): TestItem[] {
  const found: TestItem[] = [];
  item.children.forEach((child) => found.push(child));
  return found;
}

/** The tree: each test file's id with its label, description, error and cases' labels and lines. */
function tree() {
  const files: Record<string, unknown> = {};
  controller.items.forEach((file) => {
    files[path.basename(file.uri.fsPath)] = {
      label: file.label,
      description: file.description,
      error: file.error,
      cases: children(file).map((item) => [item.label, item.range?.start.line]),
    };
  });
  return files;
}

/** Runs the items (all when none given) with a profile and gives what the run reported. */
async function run(include?: TestItem[], kind = TestRunProfileKind.Run): Promise<Reported[]> {
  const profile = controller.profiles.find((each) => each.kind === kind)!;
  await profile.handler({ include, exclude: [] }, { isCancellationRequested: false });
  return (
    controller.runs
      .at(-1)
      ?.reported.filter(([state]) => !["enqueued", "started"].includes(state)) ?? []
  );
}

before(async () => {
  await connection.sendRequest("initialize", {
    processId: process.pid,
    rootUri: null,
    capabilities: {},
  });
  await controller.resolveHandler!(undefined);
});

after(() => {
  explorer.dispose();
  connection.dispose();
  server.kill();
  rmSync(folder, { recursive: true, force: true });
});

describe("the Test Explorer", () => {
  test("finds each test file beside a program, with its cases at their lines", () => {
    assert.deepEqual(tree(), {
      "broken.toml": {
        label: "broken.txt",
        description: "broken.toml",
        error: "broken.toml:2: unknown key 'expect.r9'",
        cases: [],
      },
      "colour.toml": {
        label: "colour.korin",
        description: "colour.toml",
        error: undefined,
        cases: [["case 1", 0]],
      },
      "paint.toml": {
        label: "paint.txt",
        description: "paint.toml",
        error: undefined,
        cases: [
          ["paints the grey of r2", 2],
          ["paints 12", 9],
        ],
      },
      "white.toml": {
        label: "white.kasm",
        description: "white.toml",
        error: undefined,
        cases: [["leaves the LCD white", 0]],
      },
    });
  });

  test("reports a pass, and a failure with the core's lines, expected and actual", async () => {
    const reported = await run([controller.items.get(uri("paint.toml"))!]);
    assert.deepEqual(
      reported.map(([state, id]) => [state, id]),
      [
        ["passed", `${uri("paint.toml")}#paints the grey of r2`],
        ["failed", `${uri("paint.toml")}#paints 12`],
      ],
    );
    const message = reported[1]![2]!;
    assert.equal(
      message.message,
      [
        "FAIL paints 12 (0 of 1 points)",
        "r2: expected 12, actual 9",
        "pixel 0x0102 (column 2, row 1): expected 12, actual 9",
        "run: halted after 2 steps",
      ].join("\n"),
    );
    assert.equal(message.expectedOutput, "r2: 12\npixel 0x0102 (column 2, row 1): 12");
    assert.equal(message.actualOutput, "r2: 9\npixel 0x0102 (column 2, row 1): 9");
    assert.equal(message.location?.uri.toString(), uri("paint.toml"));
    assert.equal(message.location?.range.start.line, 9);
  });

  test("grades the editor's text of a program with unsaved changes, as the Tests tab does", async () => {
    const program = Uri.file(path.join(folder, "paint.txt"));
    const text = " add r2 r2 #3\n str r2 r3\nend b end\n";
    fake.workspace.textDocuments.push({ uri: program, isDirty: true, getText: () => text });
    try {
      const reported = await run([controller.items.get(uri("paint.toml"))!]);
      assert.deepEqual(
        reported.map(([state]) => state),
        ["failed", "passed"],
      );
    } finally {
      fake.workspace.textDocuments.length = 0;
    }
  });

  test("a failed LCD case's difference picture goes to the LCD panel", async () => {
    const reported = await run([children(controller.items.get(uri("white.toml"))!)[0]!]);
    assert.equal(reported[0]![0], "failed");
    const [view] = webviews;
    const shown = view!.posted.at(-1) as {
      type: string;
      title: string;
      expected: string;
      actual: string;
    };
    assert.equal(shown.type, "difference");
    assert.match(shown.title, /^FAIL leaves the LCD white /);
    const expected = Buffer.from(shown.expected, "base64");
    const actual = Buffer.from(shown.actual, "base64");
    assert.equal(expected.length, 3 * 65536);
    assert.equal(actual.length, 65536);
    // Where the run left the LCD other than white, the picture is red.
    const differs = actual.findIndex((grey) => grey !== 255);
    assert.deepEqual([...expected.subarray(3 * differs, 3 * differs + 3)], [255, 0, 0]);
    // The Test Explorer's "Show LCD Difference" is offered on these cases, and shows it again.
    const manifest = JSON.parse(readFileSync(path.join(root, "package.json"), "utf8"));
    assert.deepEqual(manifest.contributes.menus["testing/item/context"], [
      {
        command: "korin.showTestDifference",
        when: "controllerId == korin && testId in korin.testsWithLcdDifference",
      },
    ]);
    view!.posted.length = 0;
    commands.get("korin.showTestDifference")!(
      children(controller.items.get(uri("white.toml"))!)[0],
    );
    assert.deepEqual(view!.posted, [shown]);
    // The cases whose last run failed on the LCD: paint.toml's as the editor's text graded them.
    assert.deepEqual(contexts.get("korin.testsWithLcdDifference"), [
      `${uri("paint.toml")}#paints the grey of r2`,
      `${uri("white.toml")}#leaves the LCD white`,
    ]);
  });

  test("a test file that cannot be graded errs every case with the reason", async () => {
    const reported = await run([controller.items.get(uri("colour.toml"))!]);
    assert.deepEqual(
      reported.map(([state, id, message]) => [state, id, (message as TestMessage).message]),
      [
        [
          "errored",
          `${uri("colour.toml")}#case 1`,
          "cannot read colour.png: VS Code reads 8-bit grey PNG pictures; korin-cli test reads this one",
        ],
      ],
    );
  });

  test("the Debug profile starts the case's program on the case, by its test file and index", async () => {
    await run([children(controller.items.get(uri("paint.toml"))!)[1]!], TestRunProfileKind.Debug);
    assert.deepEqual(debugged, [
      [path.join(folder, "paint.txt"), path.join(folder, "paint.toml"), 1, "paints 12"],
    ]);
  });

  test("a language server that stops answering leaves its message and ends the run", async () => {
    const gone = () => Promise.reject(new Error("Connection got disposed."));
    let answering = true;
    const grading = gradingOf(connection);
    const failing = new KorinTests(
      { testCases: (params) => (answering ? grading.testCases(params) : gone()), grade: gone },
      panel,
    );
    const second = controllers.at(-1)!;
    try {
      await second.resolveHandler!(undefined);
      const profile = second.profiles[0]!;
      await profile.handler({ include: [second.items.get(uri("paint.toml"))!], exclude: [] }, {});
      const [run] = second.runs;
      assert.ok(run!.ended);
      assert.deepEqual(
        run!.reported.filter(([state]) => state === "errored").map(([, , m]) => m!.message),
        ["Connection got disposed.", "Connection got disposed."],
      );
      answering = false;
      await second.refreshHandler!();
      assert.equal(second.items.get(uri("paint.toml"))!.error, "Connection got disposed.");
    } finally {
      failing.dispose();
    }
  });

  test("a changed test file or program is read again", async () => {
    const watcher = watchers.find((each) => each.glob.includes("toml"))!;
    write("paint.toml", paintTests.replace('name = "paints 12"', 'name = "paints twelve"'));
    watcher.changed.fire(Uri.file(path.join(folder, "paint.toml")));
    await explorer.settled();
    assert.deepEqual(
      children(controller.items.get(uri("paint.toml"))!).map((item) => item.label),
      ["paints the grey of r2", "paints twelve"],
    );
    rmSync(path.join(folder, "white.kasm"));
    watcher.deleted.fire(Uri.file(path.join(folder, "white.kasm")));
    await explorer.settled();
    assert.equal(controller.items.get(uri("white.toml")), undefined);
  });
});
