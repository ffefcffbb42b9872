// The "LCD" panel: a webview that shows the machine's LCD at every stop, and during a run at most
// once per frame; the pixel under the mouse is described, and a click travels back to the store
// that painted it. A failed LCD case of the Test Explorer shows its difference picture here.
import * as vscode from "vscode";
import { lcdPage } from "./lcdPage";
import type { DifferencePicture, DifferenceView } from "./testExplorer";
import type { FromView, ToView } from "./webview/messages";

export class LcdPanel implements vscode.Disposable, DifferenceView {
  private panel: vscode.WebviewPanel | undefined;

  /** nonce: a fresh random text for the page's script, made as the extension's host can. */
  constructor(
    private readonly extensionUri: vscode.Uri,
    private readonly nonce: () => string,
  ) {}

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
    panel.webview.html = lcdPage(panel.webview.cspSource, script.toString(), this.nonce());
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
    try {
      const lcd = (await session.customRequest("korin/lcd")) as {
        pixels: string;
        step: number;
        length: number;
      };
      this.post({ type: "lcd", pixels: lcd.pixels, step: lcd.step, length: lcd.length });
    } catch {
      // The session has no program yet (still launching) or has ended: nothing to show.
    }
  }

  /** A frame of a run in progress; the view paints only the latest one per animation frame. */
  draw(lcd: { pixels: string; step: number; length: number }): void {
    this.post({ type: "lcd", pixels: lcd.pixels, step: lcd.step, length: lcd.length });
  }

  /** A failed case's expected and actual LCD, side by side. */
  showDifference(picture: DifferencePicture): void {
    this.show();
    this.post({ type: "difference", ...picture });
  }

  /** The session ended: its readout and step no longer describe a machine. */
  ended(): void {
    this.post({ type: "ended" });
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
