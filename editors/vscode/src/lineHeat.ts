// The hot lines of the program being debugged: each line that ran since the start of the run
// gets a bar of its heat (the session's, 1 to 5) at its left edge and in the overview ruler, a
// faint tint that keeps the text readable, and its count after it as an inline hint and in its
// hover, as the session says it ("Ran 12 times"). The adapter sends the counts after every stop.

import * as vscode from "vscode";
import type { LineCount } from "../../../src/web/korin";

/** The bars from cool to hot, as the window's and the page's, on light and dark themes. */
const lightBars = ["#f6d58e", "#f2b04f", "#ea842b", "#d8541a", "#b8200e"];
const darkBars = ["#6e5520", "#9a6a22", "#c97d26", "#ec6a2a", "#ff8a50"];

export class LineHeat implements vscode.Disposable {
  private readonly types = lightBars.map((light, index) =>
    vscode.window.createTextEditorDecorationType({
      isWholeLine: true,
      borderStyle: "solid",
      borderWidth: "0 0 0 4px",
      overviewRulerLane: vscode.OverviewRulerLane.Left,
      light: {
        backgroundColor: "rgba(255, 140, 0, 0.05)",
        borderColor: light,
        overviewRulerColor: light,
      },
      dark: {
        backgroundColor: "rgba(255, 140, 0, 0.07)",
        borderColor: darkBars[index],
        overviewRulerColor: darkBars[index],
      },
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
