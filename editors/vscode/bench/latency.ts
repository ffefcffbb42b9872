// How long the debug adapter takes to answer as the editor waits for it: from a step or step-back
// request to its stopped event (at the start of a run, and deep into a long one, where a step
// back replays from the nearest snapshot of the history), from Pause to the stop of a run and of
// a Reverse Continue; and the adapter's memory while a program runs for two minutes.
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { DebugClient } from "@vscode/debugadapter-testsupport";

const adapter = path.join(__dirname, "../../dist/debug-adapter.js");
const rounds = 200;
const pauseRounds = 20;
const runSeconds = 120;

async function timed(client: DebugClient, request: () => Promise<unknown>): Promise<number> {
  const began = performance.now();
  await Promise.all([client.waitForEvent("stopped"), request()]);
  return performance.now() - began;
}

function summary(times: number[]): string {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (share: number) => sorted[Math.floor(share * (sorted.length - 1))]!.toFixed(2);
  return `median ${at(0.5)} ms, 90th percentile ${at(0.9)} ms, most ${at(1)} ms`;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The process id of the adapter DebugClient started: this process's one child. */
function adapterPid(): number {
  for (const entry of readdirSync("/proc")) {
    if (/^\d+$/.test(entry)) {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The fields after the command's name, in parentheses: state, then the parent's id.
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === process.pid) {
        return Number(entry);
      }
    }
  }
  throw new Error("The debug adapter is not running");
}

/** The resident memory of a process, in MiB. */
function residentMiB(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)![1]) / 1024;
}

async function main(): Promise<void> {
  const program = path.join(mkdtempSync(path.join(tmpdir(), "korin-latency-")), "count.korin");
  // Counts r1 up forever, painting as it goes; line 4 never runs, so a Reverse Continue with a
  // breakpoint there goes back through the whole run.
  writeFileSync(
    program,
    ["loop    add r1 r1 #1", "        str r1 r1", "        b loop", "        nop"].join("\r\n"),
  );
  const client = new DebugClient(process.execPath, adapter, "korin");
  await client.start();
  const pid = adapterPid();
  await Promise.all([
    client.waitForEvent("stopped"),
    client.configurationSequence(),
    client.launch({ program, stopOnEntry: true }),
  ]);
  const launched = residentMiB(pid);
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

  // Pause during a run, then during a Reverse Continue through it.
  const runPauses = [];
  for (let round = 0; round < pauseRounds; round++) {
    await client.continueRequest(thread);
    await sleep(300);
    runPauses.push(await timed(client, () => client.pauseRequest(thread)));
  }
  console.log(`Pause during a run:              ${summary(runPauses)}`);
  await client.setBreakpointsRequest({ source: { path: program }, breakpoints: [{ line: 4 }] });
  const backPauses = [];
  for (let round = 0; round < pauseRounds; round++) {
    await client.reverseContinueRequest(thread);
    await sleep(100);
    backPauses.push(await timed(client, () => client.pauseRequest(thread)));
  }
  console.log(`Pause during a Reverse Continue: ${summary(backPauses)}`);
  await client.setBreakpointsRequest({ source: { path: program }, breakpoints: [] });

  // Deep into a run: continue for a while, pause, then the same.
  await client.continueRequest(thread);
  await sleep(3000);
  await timed(client, () => client.pauseRequest(thread));
  const { body } = (await client.customRequest("korin/history")) as {
    body: { step: number };
  };
  console.log(`after a run of ${body.step} words:`);
  console.log(`step:      ${summary(await steps())}`);
  console.log(`step back: ${summary(await backs())}`);

  // The adapter's memory while the program runs, LCD events and all.
  const lcd = { events: 0 };
  client.on("korin/lcd", () => lcd.events++);
  await client.continueRequest(thread);
  console.log(`memory at launch: ${launched.toFixed(0)} MiB`);
  for (let seconds = 30; seconds <= runSeconds; seconds += 30) {
    await sleep(30_000);
    console.log(
      `memory after ${seconds} s of running: ${residentMiB(pid).toFixed(0)} MiB ` +
        `(${lcd.events} LCD events)`,
    );
  }
  await timed(client, () => client.pauseRequest(thread));
  await client.stop();
}

void main();
