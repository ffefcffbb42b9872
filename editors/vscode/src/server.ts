// The Korin language server for desktop VS Code: LSP over stdio (node server.js --stdio), on the
// WebAssembly core beside this bundle; "Korin: Assemble" writes the files beside the source.
import { createConnection, ProposedFeatures } from "vscode-languageserver/node";
import * as path from "node:path";
import { fileURLToPath } from "node:url";
import { writeOutputFiles } from "./assemble";
import { loadSourceCore } from "./core";
import { listen } from "./languageServer";

listen(createConnection(ProposedFeatures.all), loadSourceCore(), {
  refused: (uri) => (uri.startsWith("file:") ? undefined : "Save the source as a file first"),
  write: (files, uri) => writeOutputFiles(files, path.dirname(fileURLToPath(uri))),
});
