// How long the language server takes from opening a document to its diagnostics, and the
// server's peak memory meanwhile: a program with an error on every line just under the size the
// server checks, a program too long for program memory, and a 20 MB document it refuses.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import * as path from "node:path";
import {
  createMessageConnection,
  StreamMessageReader,
  StreamMessageWriter,
} from "vscode-jsonrpc/node";

const server = path.join(__dirname, "../../dist/server.js");

/** The resident memory of a process in MB, from /proc. */
function residentMb(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
}

async function measure(name: string, text: string): Promise<void> {
  const child = spawn(process.execPath, [server, "--stdio"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const connection = createMessageConnection(
    new StreamMessageReader(child.stdout!),
    new StreamMessageWriter(child.stdin!),
  );
  connection.listen();
  await connection.sendRequest("initialize", { processId: null, rootUri: null, capabilities: {} });
  const before = residentMb(child.pid!);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, residentMb(child.pid!))), 10);
  const uri = "file:///bench.korin";
  const began = performance.now();
  const count = await new Promise<number>((resolve) => {
    connection.onNotification("textDocument/publishDiagnostics", (params) => {
      resolve((params as { diagnostics: unknown[] }).diagnostics.length);
    });
    void connection.sendNotification("textDocument/didOpen", {
      textDocument: { uri, languageId: "korin", version: 1, text },
    });
  });
  const took = performance.now() - began;
  clearInterval(sampler);
  console.log(
    `${name}: ${count} diagnostics after ${took.toFixed(0)} ms (with the 200 ms the server ` +
      `waits for typing to stop), peak ${peak.toFixed(0)} MB (${before.toFixed(0)} MB idle)`,
  );
  connection.dispose();
  child.kill();
}

async function main(): Promise<void> {
  const bad = "        add r1 r2 #16   ' an error on every line\n";
  await measure("an error on every line, 1 MB", bad.repeat(Math.floor(1_000_000 / bad.length)));
  await measure("3 600 words", "        nop\n".repeat(3600));
  await measure("20 MB", bad.repeat(Math.ceil(20_000_000 / bad.length)));
}

void main();
