// How long the debug adapter takes from a step or step-back request to its stopped event, as the
// editor waits for it: at the start of a run, and deep into a long one, where a step back
// replays from the nearest snapshot of the history.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { DebugClient } from "@vscode/debugadapter-testsupport";

const adapter = path.join(__dirname, "../../dist/debug-adapter.js");
const rounds = 200;

async function timed(client: DebugClient, request: () => Promise<unknown>): Promise<number> {
  const began = performance.now();
  await Promise.all([client.waitForEvent("stopped"), request()]);
  return performance.now() - began;
}

function summary(times: number[]): string {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (share: number) => sorted[Math.floor(share * (sorted.length - 1))]!.toFixed(2);
  return `median ${at(0.5)} ms, 90th percentile ${at(0.9)} ms`;
}

async function main(): Promise<void> {
  const program = path.join(mkdtempSync(path.join(tmpdir(), "korin-latency-")), "count.korin");
  // Counts r1 up forever, painting as it goes; the breakpoint on line 4 stops it on demand.
  writeFileSync(
    program,
    ["loop    add r1 r1 #1", "        str r1 r1", "        b loop", "        nop"].join("\r\n"),
  );
  const client = new DebugClient(process.execPath, adapter, "korin");
  await client.start();
  await Promise.all([
    client.waitForEvent("stopped"),
    client.configurationSequence(),
    client.launch({ program, stopOnEntry: true }),
  ]);
  const thread = { threadId: 1 };
  const steps = async () => {
    const times = [];
    for (let round = 0; round < rounds; round++) {
      times.push(await timed(client, () => client.nextRequest(thread)));
    }
    return times;
  };
  const backs = async () => {
    const times = [];
    for (let round = 0; round < rounds; round++) {
      times.push(await timed(client, () => client.stepBackRequest(thread)));
    }
    return times;
  };
  console.log(`step, at the start:      ${summary(await steps())}`);
  console.log(`step back, at the start: ${summary(await backs())}`);
  // Deep into a run: continue for a while, pause, then the same.
  await client.continueRequest(thread);
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await timed(client, () => client.pauseRequest(thread));
  const { body } = (await client.customRequest("korin/history")) as {
    body: { step: number };
  };
  console.log(`after a run of ${body.step} words:`);
  console.log(`step:      ${summary(await steps())}`);
  console.log(`step back: ${summary(await backs())}`);
  await client.stop();
}

void main();
