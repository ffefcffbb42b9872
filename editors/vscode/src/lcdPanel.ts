// The "LCD" panel: a webview that shows the machine's LCD at every stop, and during a run at most
// once per frame; the pixel under the mouse is described, and a click travels back to the store
// that painted it.
import { randomBytes } from "node:crypto";
import * as vscode from "vscode";
import type { FromView, ToView } from "./webview/messages";

export class LcdPanel implements vscode.Disposable {
  private panel: vscode.WebviewPanel | undefined;

  constructor(private readonly extensionUri: vscode.Uri) {}

  show(): void {
    if (this.panel) {
      this.panel.reveal(vscode.ViewColumn.Beside, true);
      return;
    }
    const dist = vscode.Uri.joinPath(this.extensionUri, "dist");
    const panel = vscode.window.createWebviewPanel(
      "korin.lcd",
      "LCD",
      { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true },
      { enableScripts: true, localResourceRoots: [dist], retainContextWhenHidden: true },
    );
    const script = panel.webview.asWebviewUri(vscode.Uri.joinPath(dist, "lcd-view.js"));
    panel.webview.html = lcdPage(panel.webview.cspSource, script.toString());
    panel.webview.onDidReceiveMessage((message: FromView) => void this.onMessage(message));
    panel.onDidDispose(() => (this.panel = undefined));
    this.panel = panel;
    const session = vscode.debug.activeDebugSession;
    if (session?.type === "korin") {
      void this.refresh(session);
    }
  }

  /** Fetches the LCD of a stopped session and shows it. */
  async refresh(session: vscode.DebugSession): Promise<void> {
    if (!this.panel) {
      return;
    }
    const lcd = (await session.customRequest("korin/lcd")) as {
      pixels: string;
      step: number;
      length: number;
    };
    this.post({ type: "lcd", pixels: lcd.pixels, step: lcd.step, length: lcd.length });
  }

  /** A frame of a run in progress; the view paints only the latest one per animation frame. */
  draw(lcd: { pixels: string }): void {
    this.post({ type: "lcd", pixels: lcd.pixels });
  }

  private post(message: ToView): void {
    void this.panel?.webview.postMessage(message);
  }

  private async onMessage(message: FromView): Promise<void> {
    const session = vscode.debug.activeDebugSession;
    if (session?.type !== "korin") {
      return;
    }
    try {
      if (message.type === "hover") {
        const { text } = (await session.customRequest("korin/pixel", message)) as { text: string };
        this.post({ type: "readout", text });
      } else {
        await session.customRequest("korin/travelToPixel", message);
      }
    } catch (error) {
      this.post({ type: "readout", text: (error as Error).message });
    }
  }

  dispose(): void {
    this.panel?.dispose();
  }
}

export function lcdPage(cspSource: string, scriptUri: string): string {
  const nonce = randomBytes(16).toString("base64");
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src ${cspSource} 'unsafe-inline'; script-src 'nonce-${nonce}';">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>LCD</title>
<style>
  body { font-family: var(--vscode-editor-font-family, monospace); color: var(--vscode-foreground); }
  canvas { width: 512px; height: 512px; image-rendering: pixelated; border: 1px solid var(--vscode-panel-border, #888); cursor: crosshair; }
  #readout { white-space: pre; min-height: 2.6em; margin-top: 0.5em; }
  #step { margin-top: 0.3em; opacity: 0.8; }
</style>
</head>
<body>
<canvas id="lcd" width="256" height="256" aria-label="LCD, 256 by 256 pixels"></canvas>
<div id="readout">Rest the mouse on a pixel to see where it came from; click it to go back to that store.</div>
<div id="step"></div>
<script nonce="${nonce}" src="${scriptUri}"></script>
</body>
</html>`;
}
