// The Korin language server for desktop VS Code: LSP over stdio (node server.js --stdio), on the
// WebAssembly core beside this bundle; "Korin: Assemble" writes the files beside the source.
import {
  createConnection,
  ProposedFeatures,
  ResponseMessage,
  StreamMessageReader,
  StreamMessageWriter,
} from "vscode-languageserver/node";
import * as path from "node:path";
import { fileURLToPath } from "node:url";
import { writeOutputFiles } from "./assemble";
import { loadSourceCore } from "./core";
import { listen } from "./languageServer";
import { CheckedMessages } from "./messages";

// The wire is read through CheckedMessages, which answers a message it cannot use and reads on;
// its refusals and the server's answers share one writer, so that they never interleave.
const writer = new StreamMessageWriter(process.stdout);
const input = process.stdin.pipe(
  new CheckedMessages(({ id, code, message }) => {
    void writer.write({ jsonrpc: "2.0", id, error: { code, message } } as ResponseMessage);
  }),
);
const connection = createConnection(ProposedFeatures.all, new StreamMessageReader(input), writer);
// stdout carries the protocol: whatever the core prints goes to stderr.
console.log = console.info = console.error;
for (const end of ["end", "close"] as const) {
  process.stdin.on(end, () => process.exit(0));
}

listen(connection, loadSourceCore(), {
  refused: (uri) => (uri.startsWith("file:") ? undefined : "Save the source as a file first"),
  write: (files, uri) => writeOutputFiles(files, path.dirname(fileURLToPath(uri))),
});
