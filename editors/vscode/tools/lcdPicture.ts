// The README's picture of the LCD panel: an example runs to its end in the debug adapter, and
// the panel's own page shows its LCD and a pixel's readout in headless Chromium, with the colours
// of VS Code's dark theme. Usage: node out/tools/lcdPicture.js EXAMPLE.txt OUTPUT.png
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { copyFileSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { DebugClient } from "@vscode/debugadapter-testsupport";
import { lcdPage } from "../src/lcdPage";

const dist = path.join(__dirname, "../../dist");
const darkTheme = `<style>
  :root { --vscode-foreground: #cccccc; --vscode-panel-border: #454545;
          --vscode-editor-font-family: "Liberation Mono", monospace; }
  body { background: #1e1e1e; margin: 16px; }
</style>`;

async function main(): Promise<void> {
  const [program, output] = process.argv.slice(2);
  if (!program || !output) {
    throw new Error("usage: lcdPicture.js EXAMPLE.txt OUTPUT.png");
  }
  const client = new DebugClient(process.execPath, path.join(dist, "debug-adapter.js"), "korin");
  await client.start();
  await Promise.all([
    client.waitForEvent("stopped"),
    client.configurationSequence(),
    client.launch({ program: path.resolve(program) }),
  ]);
  const lcd = (await client.customRequest("korin/lcd")).body as { pixels: string; step: number };
  const { text } = (await client.customRequest("korin/pixel", { x: 100, y: 120 })).body as {
    text: string;
  };
  await client.stop();

  const folder = mkdtempSync(path.join(tmpdir(), "korin-lcd-page-"));
  copyFileSync(path.join(dist, "lcd-view.js"), path.join(folder, "lcd-view.js"));
  const nonce = randomBytes(16).toString("base64");
  const page = lcdPage("'self'", "lcd-view.js", nonce);
  // The editor's side of the panel: the messages a stop sends it.
  const editor = `<script nonce="${nonce}">
    window.acquireVsCodeApi = () => ({ postMessage() {} });
    addEventListener("load", () => {
      postMessage({ type: "lcd", pixels: "${lcd.pixels}", step: ${lcd.step}, length: ${lcd.step} }, "*");
      postMessage({ type: "readout", text: ${JSON.stringify(text)} }, "*");
    });
  </script>`;
  writeFileSync(
    path.join(folder, "lcd.html"),
    page
      .replace("</head>", `${darkTheme}\n</head>`)
      .replace("<script nonce", `${editor}\n<script nonce`),
  );
  const shot = spawnSync(
    "chromium",
    [
      "--headless=new",
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      "--disable-gpu",
      "--hide-scrollbars",
      "--window-size=560,640",
      "--virtual-time-budget=2000",
      `--screenshot=${path.resolve(output)}`,
      `file://${path.join(folder, "lcd.html")}`,
    ],
    { stdio: "inherit" },
  );
  if (shot.status !== 0) {
    throw new Error(`chromium failed with status ${shot.status}`);
  }
}

main().catch((error: Error) => {
  console.error(error.message);
  process.exit(1);
});
