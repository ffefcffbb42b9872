// The extension's parts for VS Code for the Web: the language server bundle run as a web worker
// runs it (a worker thread whose `self` hears and posts messages as a worker's scope does, and
// whose blob: addresses are files), given the core as the extension posts it, and the two
// bundles free of node's modules.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { after, before, describe, test } from "node:test";
import { Worker } from "node:worker_threads";
import {
  createMessageConnection,
  MessageConnection,
  PortMessageReader,
  PortMessageWriter,
} from "vscode-jsonrpc/node";

const root = path.join(__dirname, "../..");
const dist = path.join(root, "dist");

/** A web worker's scope on a worker thread, then the bundle. */
const workerScope = `
const { parentPort, workerData } = require("node:worker_threads");
const scope = new EventTarget();
let handler = null;
Object.defineProperty(scope, "onmessage", {
  get: () => handler,
  set: (listener) => {
    if (handler === null) scope.addEventListener("message", (event) => handler(event));
    handler = listener;
  },
});
scope.postMessage = (message) => parentPort.postMessage(message);
parentPort.on("message", (data) => scope.dispatchEvent(new MessageEvent("message", { data })));
globalThis.self = scope;
const parts = new WeakMap();
globalThis.Blob = class extends Blob {
  constructor(content, options) { super(content, options); parts.set(this, content.join("")); }
};
let blobs = 0;
URL.createObjectURL = (blob) => {
  const file = require("node:path").join(workerData.directory, \`blob-\${++blobs}.mjs\`);
  require("node:fs").writeFileSync(file, parts.get(blob));
  return require("node:url").pathToFileURL(file).href;
};
URL.revokeObjectURL = () => {};
// A browser's worker has no Buffer of node's.
delete globalThis.Buffer;
require(workerData.bundle);
`;

let worker: Worker;
let connection: MessageConnection;
const written: { uri: string; files: Record<string, number[]> }[] = [];

before(async () => {
  worker = new Worker(workerScope, {
    eval: true,
    workerData: {
      bundle: path.join(dist, "browser-server.js"),
      directory: mkdtempSync(path.join(tmpdir(), "korin-blobs-")),
    },
  });
  // What browserExtension.ts posts before the language client starts.
  worker.postMessage({
    korinCore: {
      script: readFileSync(path.join(dist, "korin.mjs"), "utf8"),
      wasm: new Uint8Array(readFileSync(path.join(dist, "korin.wasm"))),
    },
  });
  connection = createMessageConnection(
    new PortMessageReader(worker),
    new PortMessageWriter(worker),
  );
  connection.onRequest("korin/writeFiles", (params: (typeof written)[number]) => {
    written.push(params);
    return null;
  });
  connection.listen();
  const result = (await connection.sendRequest("initialize", {
    processId: null,
    rootUri: null,
    capabilities: {},
  })) as { capabilities: Record<string, unknown> };
  assert.ok(result.capabilities.hoverProvider);
  await connection.sendNotification("initialized", {});
});

after(async () => {
  connection.dispose();
  await worker.terminate();
});

function opened(uri: string, text: string): Promise<{ message: string }[]> {
  return new Promise((resolve) => {
    const listener = connection.onNotification(
      "textDocument/publishDiagnostics",
      (params: { uri: string; diagnostics: { message: string }[] }) => {
        if (params.uri === uri) {
          listener.dispose();
          resolve(params.diagnostics);
        }
      },
    );
    void connection.sendNotification("textDocument/didOpen", {
      textDocument: { uri, languageId: "korin", version: 1, text },
    });
  });
}

describe("the language server in a web worker", () => {
  test("reports the assembler's messages and its hover texts", async () => {
    const uri = "vscode-test-web://mount/bad.korin";
    const diagnostics = await opened(uri, "        mov r1 #1\n        add r1 r2 #16\n");
    assert.deepEqual(
      diagnostics.map((diagnostic) => diagnostic.message),
      ["Bad immediate - '#16'"],
    );
    const hover = (await connection.sendRequest("textDocument/hover", {
      textDocument: { uri },
      position: { line: 0, character: 9 },
    })) as { contents: { value: string } };
    assert.match(hover.contents.value, /mov/i);
  });

  test("assembles into the files korin-cli asm writes, handed to the extension", async () => {
    const uri = "vscode-test-web://mount/prog.korin";
    const text = "        mov r1 #200\r\n        org #4\r\nx       add r1 r2 r3\r\n        b x\r\n";
    await opened(uri, text);
    assert.deepEqual(await connection.sendRequest("korin/assemble", { textDocument: { uri } }), {
      ok: true,
      words: 6,
    });
    assert.equal(written.length, 1);
    assert.equal(written[0]!.uri, uri);

    const directory = mkdtempSync(path.join(tmpdir(), "korin-web-"));
    const source = path.join(directory, "prog.korin");
    writeFileSync(source, text, "latin1");
    const korinCli = process.env.KORIN_CLI ?? path.join(root, "../../build/bin/korin-cli");
    const run = spawnSync(korinCli, ["asm", source, "-o", directory]);
    assert.equal(run.status, 0, String(run.stderr));
    for (const [key, name] of [
      ["progH", "progH.bin"],
      ["progL", "progL.bin"],
      ["progbin", "progbin.txt"],
    ] as const) {
      assert.deepEqual(
        Buffer.from(written[0]!.files[key]!),
        readFileSync(path.join(directory, name)),
        name,
      );
    }
  });

  test("formats, completes by position and checks a new label's name", async () => {
    const uri = "vscode-test-web://mount/layout.korin";
    await opened(uri, "loop add r1,  r1 #1 ' count\n  b   loop\n");
    const edits = (await connection.sendRequest("textDocument/formatting", {
      textDocument: { uri },
      options: { tabSize: 8, insertSpaces: true },
    })) as { range: { start: { line: number } }; newText: string }[];
    assert.deepEqual(
      edits.map(({ range, newText }) => [range.start.line, newText]),
      [
        [0, "loop    add r1, r1 #1      ' count"],
        [1, "        b loop"],
      ],
    );
    const completion = (await connection.sendRequest("textDocument/completion", {
      textDocument: { uri },
      position: { line: 1, character: 6 },
    })) as { label: string }[];
    assert.deepEqual(
      completion.map(({ label }) => label),
      ["loop"],
    );
    await assert.rejects(
      connection.sendRequest("textDocument/rename", {
        textDocument: { uri },
        position: { line: 0, character: 1 },
        newName: "mov",
      }),
      /'mov' is an instruction/,
    );
  });

  test("reads and grades a test file with its picture, as the Test Explorer asks", async () => {
    const examples = path.join(root, "../../examples");
    const file = (name: string) => readFileSync(path.join(examples, name)).toString("base64");
    const tests = { tests: file("gradient.toml"), testFile: "gradient.toml" };
    const cases = (await connection.sendRequest("korin/testCases", tests)) as {
      cases: { name: string; line: number }[];
      images: string[];
    };
    assert.deepEqual(cases.images, ["gradient.png"]);
    // The gradient's column alone: every pixel off the top row differs from the picture.
    const source = readFileSync(path.join(examples, "gradient.txt"), "latin1");
    const columnOnly = source.replace(/add r3 r3 r2/, "add r3 r3 r3");
    const graded = (await connection.sendRequest("korin/grade", {
      ...tests,
      program: { name: "gradient.txt", text: columnOnly },
      images: { "gradient.png": file("gradient.png") },
    })) as { ok: true; cases: { status: string; lcdDiff: string; lcdActual: string }[] };
    assert.equal(graded.cases[0]!.status, "failed");
    const actual = Buffer.from(graded.cases[0]!.lcdActual, "base64");
    assert.deepEqual([actual[0x0100], actual[0x0101], actual[0x0203]], [0, 1, 3]);
    assert.equal(Buffer.from(graded.cases[0]!.lcdDiff, "base64").length, 3 * 65536);
  });

  test("refuses to assemble a file that was never saved", async () => {
    const uri = "untitled:Untitled-1";
    await opened(uri, "        mov r1 #1\n");
    assert.deepEqual(await connection.sendRequest("korin/assemble", { textDocument: { uri } }), {
      ok: false,
      line: 0,
      message: "Save the source as a file first",
    });
  });
});

describe("the bundles for VS Code for the Web", () => {
  test("load no module of node's, only the editor's API", () => {
    for (const name of ["browser-extension.js", "browser-server.js"]) {
      const bundle = readFileSync(path.join(dist, name), "utf8");
      const required = [...bundle.matchAll(/require\("([^"]+)"\)/g)].map((match) => match[1]);
      assert.deepEqual(
        [...new Set(required)],
        name === "browser-extension.js" ? ["vscode"] : [],
        name,
      );
      assert.doesNotMatch(bundle, /import\("node:/, name);
    }
  });
});
