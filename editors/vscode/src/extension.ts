// The extension inside the editor: it starts the language server, runs the debug adapter under
// the editor's own node, assembles on request and shows the LCD panel.
import { randomBytes } from "node:crypto";
import * as path from "node:path";
import * as vscode from "vscode";
import { LanguageClient, TransportKind } from "vscode-languageclient/node";
import type { LineCount, ValueForm } from "../../../src/web/korin";
import { assembleActiveEditor } from "./assembleCommand";
import { LcdPanel } from "./lcdPanel";
import { LineHeat } from "./lineHeat";
import { type CliTaskDefinition, cliArguments, problemMatchers } from "./tasks";
import { gradingOf, KorinTests } from "./testExplorer";
import { WordPicturePanel } from "./wordPicturePanel";

let client: LanguageClient | undefined;

const valueForms: ValueForm[] = ["dec", "hex", "bin", "signed", "grey"];

function chosenValueForm(): ValueForm {
  return vscode.workspace.getConfiguration("korin.debug").get<ValueForm>("valueForm", "dec");
}

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  const server = context.asAbsolutePath(path.join("dist", "server.js"));
  client = new LanguageClient(
    "korin",
    "Korin",
    { module: server, transport: TransportKind.stdio },
    { documentSelector: [{ language: "korin" }] },
  );

  const lcd = new LcdPanel(context.extensionUri, () => randomBytes(16).toString("base64"));
  const heat = new LineHeat();
  const word = new WordPicturePanel();
  context.subscriptions.push(
    word,
    vscode.commands.registerCommand("korin.explainWord", () => word.show()),
    vscode.commands.registerCommand("korin.assemble", () => assembleActiveEditor(client!)),
    vscode.commands.registerCommand("korin.showLcd", () => lcd.show()),
    vscode.commands.registerCommand("korin.goToStep", goToStep),
    // The Variables' context menu picks the form; every Korin session shows it at once.
    ...valueForms.map((form) =>
      vscode.commands.registerCommand(`korin.showValuesAs.${form}`, () =>
        vscode.workspace
          .getConfiguration("korin.debug")
          .update("valueForm", form, vscode.ConfigurationTarget.Global),
      ),
    ),
    vscode.workspace.onDidChangeConfiguration((change) => {
      const session = vscode.debug.activeDebugSession;
      if (change.affectsConfiguration("korin.debug.valueForm") && session?.type === "korin") {
        void session.customRequest("korin/valueForm", { form: chosenValueForm() });
      }
    }),
    vscode.tasks.registerTaskProvider("korin-cli", {
      provideTasks: () => {
        const document = vscode.window.activeTextEditor?.document;
        if (document?.languageId !== "korin" || document.isUntitled) {
          return [];
        }
        return (["asm", "test"] as const).map((command) =>
          cliTask({ type: "korin-cli", command, program: document.fileName }),
        );
      },
      resolveTask: (task) => cliTask(task.definition as CliTaskDefinition, task.scope),
    }),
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
            valueForm: chosenValueForm(),
          };
        }
        return { valueForm: chosenValueForm(), ...configuration };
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
        lcd.draw(event.body as { pixels: string; step: number; length: number });
      } else if (event.session.type === "korin" && event.event === "korin/lineCounts") {
        heat.show(event.body as { path: string; lines: LineCount[] });
      }
    }),
    vscode.debug.onDidTerminateDebugSession((session) => {
      if (session.type === "korin") {
        lcd.ended();
        heat.clear();
      }
    }),
    lcd,
    heat,
  );
  await client.start();
  // The Test Explorer grades through the language server, once it has started.
  context.subscriptions.push(
    new KorinTests(gradingOf(client), lcd, async ({ program, tests, index, name }) => {
      await vscode.debug.startDebugging(vscode.workspace.getWorkspaceFolder(program), {
        type: "korin",
        request: "launch",
        name,
        program: program.fsPath,
        stopOnEntry: true,
        testCase: { file: tests.fsPath, index },
        valueForm: chosenValueForm(),
      });
    }),
  );
}

export async function deactivate(): Promise<void> {
  await client?.stop();
}

/** A korin-cli task, run in a terminal with its messages linked to the source. */
function cliTask(
  definition: CliTaskDefinition,
  scope: vscode.TaskScope | vscode.WorkspaceFolder = vscode.TaskScope.Workspace,
): vscode.Task {
  const cli = vscode.workspace.getConfiguration("korin").get<string>("cliPath", "korin-cli");
  return new vscode.Task(
    definition,
    scope,
    `${definition.command} ${path.basename(definition.program)}`,
    "korin-cli",
    new vscode.ProcessExecution(cli, cliArguments(definition)),
    problemMatchers(definition),
  );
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
