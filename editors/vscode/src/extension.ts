// The extension inside the editor: it starts the language server, runs the debug adapter under
// the editor's own node, assembles on request and shows the LCD panel.
import * as path from "node:path";
import * as vscode from "vscode";
import { LanguageClient, TransportKind } from "vscode-languageclient/node";
import { assembleActiveEditor } from "./assembleCommand";
import { LcdPanel } from "./lcdPanel";
import { WordPicturePanel } from "./wordPicturePanel";

let client: LanguageClient | undefined;

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  const server = context.asAbsolutePath(path.join("dist", "server.js"));
  client = new LanguageClient(
    "korin",
    "Korin",
    { module: server, transport: TransportKind.stdio },
    { documentSelector: [{ language: "korin" }] },
  );

  const lcd = new LcdPanel(context.extensionUri);
  const word = new WordPicturePanel();
  context.subscriptions.push(
    word,
    vscode.commands.registerCommand("korin.explainWord", () => word.show()),
    vscode.commands.registerCommand("korin.assemble", () => assembleActiveEditor(client!)),
    vscode.commands.registerCommand("korin.showLcd", () => lcd.show()),
    vscode.commands.registerCommand("korin.goToStep", goToStep),
    vscode.debug.registerDebugAdapterDescriptorFactory("korin", {
      // The editor's own executable runs the adapter as plain node: no node on the PATH needed.
      createDebugAdapterDescriptor: () =>
        new vscode.DebugAdapterExecutable(
          process.execPath,
          [context.asAbsolutePath(path.join("dist", "debug-adapter.js"))],
          { env: { ...process.env, ELECTRON_RUN_AS_NODE: "1" } },
        ),
    }),
    vscode.debug.registerDebugConfigurationProvider("korin", {
      resolveDebugConfiguration: (_folder, configuration) => {
        // F5 without a launch.json debugs the file in the editor.
        if (!configuration.type && !configuration.request) {
          const editor = vscode.window.activeTextEditor;
          if (editor?.document.languageId !== "korin") {
            return configuration;
          }
          return {
            type: "korin",
            request: "launch",
            name: "Run the Korin program",
            program: editor.document.fileName,
            stopOnEntry: true,
          };
        }
        return configuration;
      },
    }),
    vscode.debug.registerDebugAdapterTrackerFactory("korin", {
      createDebugAdapterTracker: (session) => ({
        onWillStartSession: () => lcd.show(),
        onDidSendMessage: (message: { type: string; event?: string; body?: unknown }) => {
          if (message.type === "event" && message.event === "stopped") {
            void lcd.refresh(session);
            void word.refresh(session);
          }
        },
      }),
    }),
    vscode.debug.onDidReceiveDebugSessionCustomEvent((event) => {
      if (event.session.type === "korin" && event.event === "korin/lcd") {
        lcd.draw(event.body as { pixels: string });
      }
    }),
    lcd,
  );
  await client.start();
}

export async function deactivate(): Promise<void> {
  await client?.stop();
}

/** "Korin: Go to Step...": puts the machine into the state of any step of the run so far. */
async function goToStep(): Promise<void> {
  const session = vscode.debug.activeDebugSession;
  if (session?.type !== "korin") {
    return;
  }
  const history = (await session.customRequest("korin/history")) as {
    step: number;
    length: number;
  };
  const typed = await vscode.window.showInputBox({
    prompt: `Step 0 to ${history.length}`,
    value: String(history.step),
    validateInput: (text) =>
      /^\d+$/.test(text) && Number(text) <= history.length
        ? undefined
        : `A step from 0 to ${history.length}`,
  });
  if (typed !== undefined) {
    await session.customRequest("korin/goToStep", { step: Number(typed) });
  }
}
