// The extension in VS Code for the Web: the language server runs in a web worker on the same
// WebAssembly core, so colours, problems, hover, completion, labels and Assemble work as on the
// desktop. Debugging needs the desktop, where the debug adapter runs under node.
import * as vscode from "vscode";
import { LanguageClient } from "vscode-languageclient/browser";
import { assembleActiveEditor } from "./assembleCommand";
import { outputNames } from "./outputNames";
import type { CoreFiles, WriteFilesParams } from "./browserServer";

let client: LanguageClient | undefined;

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  const dist = vscode.Uri.joinPath(context.extensionUri, "dist");
  const worker = new Worker(vscode.Uri.joinPath(dist, "browser-server.js").toString(true));
  // The worker gets the core from the package first: it can fetch nothing of the extension.
  const [script, wasm] = await Promise.all(
    ["korin.mjs", "korin.wasm"].map((name) =>
      vscode.workspace.fs.readFile(vscode.Uri.joinPath(dist, name)),
    ),
  );
  const korinCore: CoreFiles = { script: new TextDecoder().decode(script), wasm: wasm! };
  worker.postMessage({ korinCore });

  client = new LanguageClient(
    "korin",
    "Korin",
    { documentSelector: [{ language: "korin" }] },
    worker,
  );
  client.onRequest("korin/writeFiles", async ({ uri, files }: WriteFilesParams) => {
    const source = vscode.Uri.parse(uri);
    for (const [key, name] of Object.entries(outputNames) as [keyof typeof files, string][]) {
      await vscode.workspace.fs.writeFile(
        vscode.Uri.joinPath(source, "..", name),
        Uint8Array.from(files[key]),
      );
    }
  });
  context.subscriptions.push(
    vscode.commands.registerCommand("korin.assemble", () => assembleActiveEditor(client!)),
  );
  await client.start();
}

export async function deactivate(): Promise<void> {
  await client?.stop();
}
