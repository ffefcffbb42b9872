// "Korin: Explain the Word at PC": a webview beside the editor with the picture of what the
// word at PC does in the data path, drawn by the debug adapter's core (the same SVG as the
// window's Explain tab and the page's panel). It follows every stop and the editor's theme.
import * as vscode from "vscode";

function theme(): "light" | "dark" {
  const kind = vscode.window.activeColorTheme.kind;
  return kind === vscode.ColorThemeKind.Dark || kind === vscode.ColorThemeKind.HighContrast
    ? "dark"
    : "light";
}

function page(body: string): string {
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline';">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Explain</title>
<style>
  body { color: var(--vscode-foreground); font-family: var(--vscode-font-family); }
  svg { display: block; width: 100%; max-width: 720px; min-width: 420px; }
</style>
</head>
<body>
${body}
</body>
</html>`;
}

export class WordPicturePanel implements vscode.Disposable {
  private panel: vscode.WebviewPanel | undefined;
  private readonly themeChange = vscode.window.onDidChangeActiveColorTheme(() => {
    const session = vscode.debug.activeDebugSession;
    if (session?.type === "korin") {
      void this.refresh(session);
    }
  });

  show(): void {
    if (this.panel) {
      this.panel.reveal(vscode.ViewColumn.Beside, true);
    } else {
      this.panel = vscode.window.createWebviewPanel(
        "korin.explainWord",
        "Explain the Word at PC",
        { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true },
        { enableScripts: false },
      );
      this.panel.onDidDispose(() => (this.panel = undefined));
    }
    const session = vscode.debug.activeDebugSession;
    if (session?.type === "korin") {
      void this.refresh(session);
    } else {
      this.panel.webview.html = page(
        "<p>Start debugging a Korin program to see its word at PC.</p>",
      );
    }
  }

  /** Fetches the picture of a stopped session's word at PC and shows it. */
  async refresh(session: vscode.DebugSession): Promise<void> {
    if (!this.panel) {
      return;
    }
    try {
      const { svg } = (await session.customRequest("korin/wordPicture", { theme: theme() })) as {
        svg: string;
      };
      this.panel.webview.html = page(svg);
    } catch {
      // The session has no program yet (still launching) or has ended: the last picture stays.
    }
  }

  dispose(): void {
    this.themeChange.dispose();
    this.panel?.dispose();
  }
}
