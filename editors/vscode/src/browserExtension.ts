// The extension in VS Code for the Web: the language server runs in a web worker on the same
// WebAssembly core, so colours, problems, hover, completion, labels and Assemble work as on the
// desktop. The Test Explorer grades there too, its difference pictures in the LCD panel.
// Debugging needs the desktop, where the debug adapter runs under node.
import * as vscode from "vscode";
import { LanguageClient } from "vscode-languageclient/browser";
import { assembleActiveEditor } from "./assembleCommand";
import { LcdPanel } from "./lcdPanel";
import { gradingOf, KorinTests } from "./testExplorer";
import { outputNames } from "./outputNames";
import type { CoreFiles, WriteFilesParams } from "./browserServer";

let client: LanguageClient | undefined;

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  // The server and the core are read from the package through the editor's file system, which
  // reaches the extension wherever it is installed: a worker cannot be started from the
  // extension's own address when that is a remote one, and the worker can fetch nothing of it.
  const dist = vscode.Uri.joinPath(context.extensionUri, "dist");
  const [server, script, wasm] = await Promise.all(
    ["browser-server.js", "korin.mjs", "korin.wasm"].map((name) =>
      vscode.workspace.fs.readFile(vscode.Uri.joinPath(dist, name)),
    ),
  );
  const serverUrl = URL.createObjectURL(
    new Blob([server as Uint8Array<ArrayBuffer>], { type: "text/javascript" }),
  );
  const worker = new Worker(serverUrl, { name: "Korin language server" });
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
  const lcd = new LcdPanel(context.extensionUri, () =>
    btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(16)))),
  );
  context.subscriptions.push(
    vscode.commands.registerCommand("korin.assemble", () => assembleActiveEditor(client!)),
    lcd,
  );
  await client.start();
  // The Test Explorer grades through the language server, once it has started.
  context.subscriptions.push(new KorinTests(gradingOf(client), lcd));
}

export async function deactivate(): Promise<void> {
  await client?.stop();
}
