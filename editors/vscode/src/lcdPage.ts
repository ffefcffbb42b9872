// The LCD panel's page, with the panel's script as its only script: the live LCD, and in its
// place a failed case's difference picture as the window's Tests tab shows it.
export function lcdPage(cspSource: string, scriptUri: string, nonce: string): string {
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
  #difference { display: grid; grid-template-columns: auto auto; gap: 0.3em 8px; justify-content: start; }
  #difference h2 { grid-column: 1 / 3; font-size: 1em; font-weight: normal; margin: 0 0 0.3em; }
  #difference canvas { cursor: default; image-rendering: pixelated; }
  #difference figure { margin: 0; }
  #difference figcaption { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  [hidden] { display: none !important; }
</style>
</head>
<body>
<section id="difference" aria-label="LCD difference" hidden>
<h2 id="differenceTitle"></h2>
<figure><figcaption>Expected, differing pixels in red</figcaption><canvas id="expected" width="256" height="256"></canvas></figure>
<figure><figcaption>Actual</figcaption><canvas id="actual" width="256" height="256"></canvas></figure>
<figure><figcaption id="closeUpCaption"></figcaption><canvas id="expectedCloseUp" width="32" height="32"></canvas></figure>
<figure><figcaption>&nbsp;</figcaption><canvas id="actualCloseUp" width="32" height="32"></canvas></figure>
</section>
<div id="live">
<canvas id="lcd" width="256" height="256" aria-label="LCD, 256 by 256 pixels"></canvas>
<div id="readout">Rest the mouse on a pixel to see where it came from; click it to go back to that store.</div>
<div id="step"></div>
</div>
<script nonce="${nonce}" src="${scriptUri}"></script>
</body>
</html>`;
}
