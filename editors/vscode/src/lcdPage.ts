// The LCD panel's page, with the panel's script as its only script.
import { randomBytes } from "node:crypto";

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
