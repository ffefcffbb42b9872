// The hot lines of the program being debugged: each line that ran since the start of the run
// gets a tint of its heat (the session's, 1 to 5) and its count after it as an inline hint, as
// the session says it ("Ran 12 times"). The adapter sends the counts after every stop.

import * as vscode from "vscode";
import type { LineCount } from "../../../src/web/korin";

/** A warm tint, stronger the hotter the line, over light and dark themes alike. */
const tints = ["10%", "18%", "27%", "36%", "46%"];

export class LineHeat implements vscode.Disposable {
  private readonly types = tints.map((alpha) =>
    vscode.window.createTextEditorDecorationType({
      isWholeLine: true,
      backgroundColor: `rgb(240 90 0 / ${alpha})`,
      after: { margin: "0 0 0 2em", color: new vscode.ThemeColor("editorCodeLens.foreground") },
    }),
  );
  private path = "";
  private lines: LineCount[] = [];
  private readonly watching = vscode.window.onDidChangeVisibleTextEditors(() => this.apply());

  show(body: { path: string; lines: LineCount[] }): void {
    this.path = body.path;
    this.lines = body.lines;
    this.apply();
  }

  clear(): void {
    this.lines = [];
    this.apply();
  }

  private apply(): void {
    for (const editor of vscode.window.visibleTextEditors) {
      const ours = editor.document.uri.fsPath === this.path;
      this.types.forEach((type, index) => {
        const options = ours
          ? this.lines
              .filter(
                (count) => count.heat === index + 1 && count.line <= editor.document.lineCount,
              )
              .map((count) => ({
                range: editor.document.lineAt(count.line - 1).range,
                hoverMessage: count.text,
                renderOptions: { after: { contentText: count.text } },
              }))
          : [];
        editor.setDecorations(type, options);
      });
    }
  }

  dispose(): void {
    this.watching.dispose();
    for (const type of this.types) {
      type.dispose();
    }
  }
}
