// The language server as the editor starts it (node dist/server.js --stdio), spoken to over
// JSON-RPC: what a student sees while typing.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import {
  createMessageConnection,
  MessageConnection,
  StreamMessageReader,
  StreamMessageWriter,
} from "vscode-jsonrpc/node";
import { CheckedMessages } from "../src/messages";

interface Position {
  line: number;
  character: number;
}
interface Range {
  start: Position;
  end: Position;
}
interface Diagnostic {
  range: Range;
  message: string;
}
interface TextEdit {
  range: Range;
  newText: string;
}

const root = path.join(__dirname, "../..");
const server = spawn(process.execPath, [path.join(root, "dist/server.js"), "--stdio"], {
  stdio: ["pipe", "pipe", "inherit"],
});
const connection: MessageConnection = createMessageConnection(
  new StreamMessageReader(server.stdout!),
  new StreamMessageWriter(server.stdin!),
);
const published = new Map<string, ((diagnostics: Diagnostic[]) => void)[]>();
connection.onNotification(
  "textDocument/publishDiagnostics",
  ({ uri, diagnostics }: { uri: string; diagnostics: Diagnostic[] }) => {
    for (const waiter of published.get(uri)?.splice(0) ?? []) {
      waiter(diagnostics);
    }
  },
);
connection.listen();

function nextDiagnostics(uri: string): Promise<Diagnostic[]> {
  return new Promise((resolve) => published.set(uri, [...(published.get(uri) ?? []), resolve]));
}

let documents = 0;
/** Opens a document and returns its uri with the first diagnostics published for it. */
async function open(text: string, uri = `file:///tmp/korin-lsp-${++documents}.korin`) {
  const diagnostics = nextDiagnostics(uri);
  await connection.sendNotification("textDocument/didOpen", {
    textDocument: { uri, languageId: "korin", version: 1, text },
  });
  return { uri, diagnostics: await diagnostics };
}

function at(uri: string, line: number, character: number) {
  return { textDocument: { uri }, position: { line, character } };
}

function span(range: Range): [number, number, number] {
  return [range.start.line, range.start.character, range.end.character];
}

before(async () => {
  const result = (await connection.sendRequest("initialize", {
    processId: process.pid,
    rootUri: null,
    capabilities: {},
  })) as { capabilities: Record<string, unknown> };
  assert.ok(result.capabilities.hoverProvider);
  await connection.sendNotification("initialized", {});
});

after(() => {
  connection.dispose();
  server.kill();
});

const loop = ["start   mov r1 #5", "loop    subs r1 r0 r1", "        bne loop", "end     b end"];

describe("diagnostics", () => {
  test("appear on the line the assembler names, at the token it quotes, and clear", async () => {
    const { uri, diagnostics } = await open("        mov r1 #1\n        add r1 r2 #16\n");
    assert.equal(diagnostics.length, 1);
    assert.equal(diagnostics[0]!.message, "Bad immediate - '#16'");
    assert.deepEqual(span(diagnostics[0]!.range), [1, 18, 21]);

    const cleared = nextDiagnostics(uri);
    await connection.sendNotification("textDocument/didChange", {
      textDocument: { uri, version: 2 },
      contentChanges: [{ text: "        mov r1 #1\n        add r1 r2 #15\n" }],
    });
    assert.deepEqual(await cleared, []);
  });

  test("list every error once, at the token its message points at", async () => {
    const { diagnostics } = await open(
      [
        "        foo r1",
        "x       add r1 r2 #16",
        "        b nowhere",
        "        ldr r1 x",
        "        add r1 r2",
        "y\u{1F600}    ldr r9 r1 ' a label after two units of the string",
      ].join("\n"),
    );
    assert.deepEqual(
      diagnostics.map((diagnostic) => [...span(diagnostic.range), diagnostic.message]),
      [
        [0, 8, 11, "Unknown instruction - 'foo'"],
        [1, 18, 21, "Bad immediate - '#16'"],
        [4, 17, 17, "Bad Register - ''"],
        [5, 11, 13, "Bad register"],
        [2, 10, 17, "Unknown label - 'nowhere'"],
      ],
    );
  });

  test("say once that program memory is full, however long the program", async () => {
    const { diagnostics } = await open("        nop\n".repeat(3600));
    assert.deepEqual(
      diagnostics.map((diagnostic) => [...span(diagnostic.range), diagnostic.message]),
      [[3584, 8, 11, "Program memory full"]],
    );
  });

  test("refuse a document too large to check with one diagnostic", async () => {
    const { uri, diagnostics } = await open("        nop\n".repeat(100_000));
    assert.deepEqual(
      diagnostics.map((diagnostic) => [...span(diagnostic.range), diagnostic.message]),
      [[0, 0, 0, "This source has 1200000 characters; Korin checks sources of at most 1048576"]],
    );
    assert.equal(await connection.sendRequest("textDocument/hover", at(uri, 0, 9)), null);
  });

  test("name a label out of reach with both lines of the box", async () => {
    const { diagnostics } = await open(
      ["        ldrne r1 far", "        org #8", "far     nop"].join("\n"),
    );
    assert.equal(diagnostics[0]!.message, "Label 'far'out of reach at position 8\nReach is 0-7");
  });
});

describe("bad messages", () => {
  // A server of its own, written to byte by byte: each bad message gets a JSON-RPC error and
  // the server goes on answering.
  const raw = spawn(process.execPath, [path.join(root, "dist/server.js"), "--stdio"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const received: Record<string, unknown>[] = [];
  const waiting: (() => void)[] = [];
  new StreamMessageReader(raw.stdout!).listen((message) => {
    received.push(message as unknown as Record<string, unknown>);
    for (const wake of waiting.splice(0)) {
      wake();
    }
  });
  after(() => raw.kill());

  async function reply(test: (message: Record<string, unknown>) => boolean) {
    for (;;) {
      const found = received.findIndex(test);
      if (found >= 0) {
        return received.splice(found, 1)[0]!;
      }
      await new Promise<void>((wake) => waiting.push(wake));
    }
  }
  const framed = (body: string) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  let ids = 0;
  /** Sends a request and waits for its answer: the server is alive and reading. */
  async function answers(): Promise<boolean> {
    const id = ++ids;
    raw.stdin!.write(
      framed(
        JSON.stringify({
          jsonrpc: "2.0",
          id,
          method: "initialize",
          params: { processId: null, rootUri: null, capabilities: {} },
        }),
      ),
    );
    return "result" in (await reply((message) => message.id === id));
  }
  const errorWithoutId = () =>
    reply((message) => message.id === null && "error" in message) as Promise<{
      error: { code: number; message: string };
    }>;

  test("a didOpen whose text is no string", async () => {
    for (const text of [5, { a: 1 }, null]) {
      raw.stdin!.write(
        framed(
          JSON.stringify({
            jsonrpc: "2.0",
            method: "textDocument/didOpen",
            params: {
              textDocument: { uri: "file:///x.korin", languageId: "korin", version: 1, text },
            },
          }),
        ),
      );
      const { error } = await errorWithoutId();
      assert.deepEqual(error, {
        code: -32602,
        message: "textDocument/didOpen: textDocument.text must be a string",
      });
      assert.ok(await answers(), JSON.stringify(text));
    }
  });

  test("a header without a usable Content-Length, and a body that is no JSON", async () => {
    const body = JSON.stringify({ jsonrpc: "2.0", method: "initialized", params: {} });
    const cases: [string, RegExp][] = [
      [`Content-Length: abc\r\n\r\n${body}`, /must be a number of bytes, not "abc"/],
      [`Content-Length: -5\r\n\r\n${body}`, /must be a number of bytes, not "-5"/],
      [`Content-Type: application/json\r\n\r\n${body}`, /without Content-Length/],
      [`Content-Length: 99999999999999\r\n\r\n${body}`, /more than the \d+ bytes/],
      [framed("{not json"), /^no JSON/],
    ];
    for (const [bytes, expected] of cases) {
      raw.stdin!.write(bytes);
      const { error } = await errorWithoutId();
      assert.match(error.message, expected, bytes);
      assert.equal(error.code, -32700);
      assert.ok(await answers(), bytes);
    }
  });

  test("a broken header, then two messages in one write: both are answered", async () => {
    const message = (id: number) =>
      framed(JSON.stringify({ jsonrpc: "2.0", id, method: "shutdown-never", params: {} }));
    const [second, third] = [++ids, ++ids];
    raw.stdin!.write(`Content-Length: x\r\n\r\n${message(second)}${message(third)}`);
    await errorWithoutId();
    for (const id of [second, third]) {
      assert.equal((await reply((answer) => answer.id === id)).id, id);
    }
    assert.ok(await answers());
  });

  test("bytes of no message before a good one", async () => {
    // A fixed sequence of bytes a broken client might write; each round ends with a request.
    let seed = 7;
    const byte = () => (seed = (seed * 1103515245 + 12345) % 2147483648) % 256;
    for (let round = 0; round < 50; ++round) {
      const noise = Buffer.from(Array.from({ length: 1 + (byte() % 100) }, byte));
      raw.stdin!.write(round % 2 === 0 ? noise : Buffer.concat([noise, Buffer.from("\r\n\r\n")]));
      assert.ok(await answers(), `round ${round}`);
    }
    received.splice(0); // the errors about the noise
  });
});

describe("the message reader", () => {
  const framed = (body: string) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const good = (id: number) => framed(JSON.stringify({ jsonrpc: "2.0", id, method: "m" }));
  // Good messages between hostile frames: a bad length, no JSON, a huge length, no JSON-RPC.
  const wire = Buffer.from(
    [
      good(1),
      "Content-Length: 5x\r\n\r\n",
      good(2),
      framed("{no"),
      good(3),
      "Content-Length: 999999999999\r\n\r\n",
      good(4),
      framed("[1]"),
      good(5),
    ].join(""),
  );

  /** The ids of the messages passed on and the refusals, the wire given in these pieces. */
  function read(pieces: Buffer[]) {
    const refusals: string[] = [];
    const reader = new CheckedMessages((refusal) => refusals.push(refusal.message));
    const out: Buffer[] = [];
    reader.on("data", (chunk: Buffer) => out.push(chunk));
    pieces.forEach((piece) => reader.write(piece));
    const passed = Buffer.concat(out)
      .toString("utf8")
      .split(/Content-Length: \d+\r\n\r\n/);
    return { ids: passed.filter(Boolean).map((body) => JSON.parse(body).id), refusals };
  }

  test("passes every good message and refuses each hostile frame, however the bytes come", () => {
    const whole = read([wire]);
    assert.deepEqual(whole.ids, [1, 2, 3, 4, 5]);
    assert.equal(whole.refusals.length, 4);
    for (let at = 1; at < wire.length; ++at) {
      assert.deepEqual(read([wire.subarray(0, at), wire.subarray(at)]), whole, `split at ${at}`);
    }
    const bytes = [...wire].map((byte) => Buffer.of(byte));
    assert.deepEqual(read(bytes), whole, "a byte at a time");
  });
});

describe("the Test Explorer's requests", () => {
  const base64 = (text: string | Buffer) => Buffer.from(text).toString("base64");
  const tests = base64('[[case]]\nexpect.lcd = "in.png"\n');
  const good = {
    program: { name: "p.txt", text: "end b end\n" },
    tests,
    testFile: "p.toml",
    images: { "in.png": base64("") },
  };

  test("a bad request or file gets a message, and the server reads on", async () => {
    const cases: [string, unknown, string][] = [
      [
        "korin/testCases",
        null,
        "korin/testCases: params need the tests (base64) and testFile strings",
      ],
      ["korin/testCases", { tests: "***", testFile: "p.toml" }, "not base64"],
      [
        "korin/testCases",
        { tests: base64("[[case]]\nx = 1\n"), testFile: "p.toml" },
        "p.toml:2: unknown key 'x'",
      ],
      [
        "korin/grade",
        { ...good, program: { name: "p.txt" } },
        "korin/grade: program needs either its bytes (base64) or its text",
      ],
      [
        "korin/grade",
        { ...good, program: { name: 5, text: "" } },
        "korin/grade: program needs a name string and the bytes (base64) or text of the program",
      ],
      [
        "korin/grade",
        { ...good, images: { "in.png": 7 } },
        "korin/grade: images must map each image's name to its file's bytes (base64)",
      ],
      ["korin/grade", { ...good, images: {} }, "p.toml:2: cannot read in.png: no such image given"],
      ["korin/grade", good, "cannot read in.png: not a PNG picture (wrong PNG signature)"],
    ];
    for (const [method, params, message] of cases) {
      assert.deepEqual(
        await connection.sendRequest(method, params),
        { ok: false, message },
        message,
      );
    }
    const read = (await connection.sendRequest("korin/testCases", {
      tests,
      testFile: "p.toml",
    })) as {
      images: string[];
    };
    assert.deepEqual(read.images, ["in.png"]);
  });
});

describe("navigation", () => {
  test("hover shows the core's texts for mnemonics and labels", async () => {
    const { uri } = await open(loop.join("\n"));
    const hover = async (line: number, character: number) =>
      (
        (await connection.sendRequest("textDocument/hover", at(uri, line, character))) as {
          contents: { value: string };
        } | null
      )?.contents.value;
    assert.match((await hover(1, 9))!, /^sub rd rb ra/);
    assert.equal(await hover(2, 13), "refers to label loop: address 1");
    assert.equal(await hover(0, 3), "label start: address 0");
    assert.equal(await hover(0, 20), undefined);
  });

  test("definition, references and rename follow the assembler's labels", async () => {
    const { uri } = await open(
      ["Loop    mov r1 #5", "        b LOOP", "        bne loop"].join("\n"),
    );
    const definition = (await connection.sendRequest(
      "textDocument/definition",
      at(uri, 2, 13),
    )) as { uri: string; range: Range }[];
    assert.deepEqual(
      definition.map((location) => span(location.range)),
      [[0, 0, 4]],
    );

    const references = (await connection.sendRequest("textDocument/references", {
      ...at(uri, 0, 1),
      context: { includeDeclaration: true },
    })) as { range: Range }[];
    assert.deepEqual(
      references.map((location) => span(location.range)),
      [
        [0, 0, 4],
        [1, 10, 14],
        [2, 12, 16],
      ],
    );

    const rename = (await connection.sendRequest("textDocument/rename", {
      ...at(uri, 1, 11),
      newName: "again",
    })) as { changes: Record<string, TextEdit[]> };
    assert.deepEqual(
      rename.changes[uri]!.map((edit) => [...span(edit.range), edit.newText]),
      [
        [0, 0, 4, "again"],
        [1, 10, 14, "again"],
        [2, 12, 16, "again"],
      ],
    );
  });

  test("rename refuses names taken, reserved or not labels, with the reason", async () => {
    const { uri } = await open(loop.join("\n"));
    const cases: [string, string][] = [
      ["end", "'end' is already a label (line 4)"],
      ["START", "'START' is already a label (line 1)"],
      ["123", "'123' starts with a digit: a label starts with a letter"],
      ["mov", "'mov' is an instruction"],
      ["b", "'b' is an instruction"],
      ["ret", "'ret' is an instruction"],
      ["r1", "'r1' is a register name"],
      ["pc", "'pc' is a register name"],
      ["two words", "'two words' is no label: use letters a to z, æ, ø, å and digits"],
      ["#5", "'#5' is no label: use letters a to z, æ, ø, å and digits"],
      ["", "'' is no label: use letters a to z, æ, ø, å and digits"],
    ];
    for (const [newName, reason] of cases) {
      await assert.rejects(
        connection.sendRequest("textDocument/rename", { ...at(uri, 2, 13), newName }),
        (error: Error) => error.message === reason,
        newName,
      );
    }
    const same = (await connection.sendRequest("textDocument/rename", {
      ...at(uri, 2, 13),
      newName: "LOOP",
    })) as { changes: Record<string, TextEdit[]> };
    assert.equal(same.changes[uri]!.length, 2);
    assert.equal(await connection.sendRequest("textDocument/prepareRename", at(uri, 1, 9)), null);
  });

  test("completion offers what the position takes", async () => {
    const lines = [
      "loop    mov r1 #5   ' one",
      "        b loop",
      "        ldr r2 loop",
      "",
      "        st",
    ];
    const { uri } = await open(lines.join("\n"));
    const complete = async (line: number, character: number) =>
      (
        (await connection.sendRequest("textDocument/completion", at(uri, line, character))) as {
          label: string;
          sortText?: string;
        }[]
      )
        .sort((a, b) => (a.sortText ?? a.label).localeCompare(b.sortText ?? b.label))
        .map((item) => item.label);
    const mnemonics = await complete(4, 10);
    assert.ok(mnemonics.includes("str") && mnemonics.includes("swm"));
    assert.ok(!mnemonics.includes("r1") && !mnemonics.includes("loop"));
    const cases: [number, number, string[]][] = [
      [1, 10, ["loop"]], // a branch's target
      [1, 14, ["loop"]],
      [2, 12, ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "pc", "loop"]],
      [2, 15, ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "pc", "loop"]],
      [0, 2, []], // a label's own name
      [3, 0, []], // column one of an empty line: a word there is a label
      [0, 23, []], // a comment
    ];
    for (const [line, character, expected] of cases) {
      assert.deepEqual(await complete(line, character), expected, `${line}:${character}`);
    }
  });

  test("formatting lays lines out in the examples' columns and never changes the program", async () => {
    const apply = (text: string, edits: TextEdit[]) => {
      const lines = text.split("\n");
      for (const edit of edits) {
        const line = lines[edit.range.start.line]!;
        lines[edit.range.start.line] =
          line.slice(0, edit.range.start.character) +
          edit.newText +
          line.slice(edit.range.end.character);
      }
      return lines.join("\n");
    };
    const cases: [string[], string[]][] = [
      [
        [
          "loop add r1,  r1 #1 ' count",
          "  b   loop",
          "verylonglabel mov r2 #3",
          "end",
          "",
          "  str r1 r1  ' a  point  ",
        ],
        [
          "loop    add r1, r1 #1      ' count",
          "        b loop",
          "verylonglabel mov r2 #3",
          "end",
          "",
          "        str r1 r1          ' a  point",
        ],
      ],
      [
        ["        addcs r3 r3 r2 r1 r0 r5 r6 r7 ' past the column"],
        ["        addcs r3 r3 r2 r1 r0 r5 r6 r7 ' past the column"],
      ],
    ];
    for (const [lines, expected] of cases) {
      const { uri } = await open(lines.join("\n"));
      const edits = (await connection.sendRequest("textDocument/formatting", {
        textDocument: { uri },
        options: { tabSize: 8, insertSpaces: true },
      })) as TextEdit[];
      assert.deepEqual(apply(lines.join("\n"), edits).split("\n"), expected);
    }
    // On Enter only the line just ended is laid out.
    const typed = ["loop add r1 r1 #1", "x  mov r1 #2", ""];
    const { uri } = await open(typed.join("\n"));
    const edits = (await connection.sendRequest("textDocument/onTypeFormatting", {
      ...at(uri, 2, 0),
      ch: "\n",
      options: { tabSize: 8, insertSpaces: true },
    })) as TextEdit[];
    assert.deepEqual(apply(typed.join("\n"), edits).split("\n"), [
      "loop add r1 r1 #1",
      "x       mov r1 #2",
      "",
    ]);
  });

  test("symbols, folding and semantic tokens", async () => {
    const { uri } = await open(
      ["        mov r1 #5   ' one", "        mov r2 #6   ' two", "loop    b loop"].join("\n"),
    );
    const symbols = (await connection.sendRequest("textDocument/documentSymbol", {
      textDocument: { uri },
    })) as { name: string; detail: string }[];
    assert.deepEqual(
      symbols.map((symbol) => [symbol.name, symbol.detail]),
      [["loop", "address 2"]],
    );

    const folds = (await connection.sendRequest("textDocument/foldingRange", {
      textDocument: { uri },
    })) as { startLine: number; endLine: number; kind: string }[];
    assert.deepEqual(folds, [{ startLine: 0, endLine: 1, kind: "comment" }]);

    // Relative positions: line delta, start delta, length, type, modifiers; types are those of
    // the legend: keyword, variable, number, label, comment.
    const tokens = (await connection.sendRequest("textDocument/semanticTokens/full", {
      textDocument: { uri },
    })) as { data: number[] };
    const first = [];
    for (let index = 0; index < 25; index += 5) {
      first.push(tokens.data.slice(index, index + 5));
    }
    assert.deepEqual(first, [
      [0, 8, 3, 0, 0],
      [0, 4, 2, 1, 0],
      [0, 3, 2, 2, 0],
      [0, 5, 5, 4, 0],
      [1, 8, 3, 0, 0],
    ]);
  });
});

describe("Korin: Assemble", () => {
  test("writes the three files byte for byte as korin-cli asm", async () => {
    const directory = mkdtempSync(path.join(tmpdir(), "korin-assemble-"));
    const cli = mkdtempSync(path.join(tmpdir(), "korin-cli-"));
    const source = path.join(directory, "prog.korin");
    const text = "        mov r1 #200\r\n        org #4\r\nx       add r1 r2 r3\r\n        b x\r\n";
    writeFileSync(source, text, "latin1");
    const { uri } = await open(text, pathToFileURL(source).href);
    assert.deepEqual(await connection.sendRequest("korin/assemble", { textDocument: { uri } }), {
      ok: true,
      words: 6,
    });
    const korinCli = process.env.KORIN_CLI ?? path.join(root, "../../build/bin/korin-cli");
    const run = spawnSync(korinCli, ["asm", source, "-o", cli]);
    assert.equal(run.status, 0, String(run.stderr));
    for (const name of ["progH.bin", "progL.bin", "progbin.txt"]) {
      assert.deepEqual(
        readFileSync(path.join(directory, name)),
        readFileSync(path.join(cli, name)),
        name,
      );
    }
    assert.equal(readFileSync(path.join(directory, "progH.bin")).length, 6);
  });

  test("reports the error and writes nothing", async () => {
    const directory = mkdtempSync(path.join(tmpdir(), "korin-assemble-"));
    const source = path.join(directory, "bad.korin");
    const { uri } = await open("        mov r1 #256\n", pathToFileURL(source).href);
    assert.deepEqual(await connection.sendRequest("korin/assemble", { textDocument: { uri } }), {
      ok: false,
      line: 1,
      message: "Bad immediate - '#256'",
    });
    assert.throws(() => readFileSync(path.join(directory, "progH.bin")));
  });
});
