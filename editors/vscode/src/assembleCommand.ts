// "Korin: Assemble", the same in desktop VS Code (extension.ts) and in VS Code for the Web
// (browserExtension.ts): the language server assembles, and the files go beside the source.
import * as vscode from "vscode";
import type { BaseLanguageClient } from "vscode-languageclient";
import type { AssembleReply } from "./assemble";

/** "Korin: Assemble": saves the source, then writes the three files beside it. */
export async function assembleActiveEditor(client: BaseLanguageClient): Promise<void> {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== "korin") {
    void vscode.window.showWarningMessage("Open a Korin source file to assemble it.");
    return;
  }
  const document = editor.document;
  if (document.isUntitled) {
    void vscode.window.showWarningMessage("Save the source first: the files go beside it.");
    return;
  }
  if (!vscode.workspace.isTrusted) {
    // Restricted Mode: the extension reads the sources but writes nothing into the workspace.
    void vscode.window.showWarningMessage(
      "Assemble writes progH.bin, progL.bin and progbin.txt into the workspace: trust it first.",
    );
    return;
  }
  await document.save();
  // The language server holds the core and the text; it writes the files where the source is.
  const result = await client.sendRequest<AssembleReply>("korin/assemble", {
    textDocument: { uri: document.uri.toString() },
  });
  if (result.ok) {
    void vscode.window.showInformationMessage(
      `Assembled ${result.words} words into progH.bin, progL.bin and progbin.txt`,
    );
    return;
  }
  if (result.line === 0) {
    void vscode.window.showErrorMessage(result.message);
    return;
  }
  const line = result.line - 1;
  const position = new vscode.Position(line, 0);
  editor.selection = new vscode.Selection(position, document.lineAt(line).range.end);
  editor.revealRange(editor.selection);
  void vscode.window.showErrorMessage(`line ${result.line}: ${result.message}`);
}
