// The machine runs here, away from the page, so that a long run never blocks it. A run goes in
// chunks of about kChunkMs; between two chunks the worker takes its messages, so a Stop, a Reset
// or a change of base reaches the run within one chunk.

import { loadKorin, type Korin, type Workbench } from "./korin";
import type { Base, Controls, Reply, Request, View } from "./protocol";

const kChunkMs = 8;
const kFrameMs = 16;
const kFirstChunk = 1 << 14;
const kMaxChunk = 1 << 26;

interface Scope {
  onmessage: ((event: MessageEvent<Request>) => void) | null;
  postMessage(message: Reply, transfer?: Transferable[]): void;
}
const scope = self as unknown as Scope;

let korin: Korin;
let wb: Workbench;
let base: Base = "dec";
let assembled = false;
let running = false;
let stopRequested = false;
let wordsPerSecond = 0;
let chunk = kFirstChunk;
let lastFrame = 0;
let breakpoints = new Set<number>();
let previous = { registers: [] as string[], flags: [] as string[] };

// A message to itself lets the run go on after the worker has taken its queued messages; a
// timer would wait a clamped few milliseconds every time.
const tick = new MessageChannel();
tick.port1.onmessage = () => runChunk();

function post(reply: Reply, transfer: Transferable[] = []): void {
  scope.postMessage(reply, transfer);
}

function controls(): Controls {
  return {
    assemble: !running,
    run: assembled,
    step: assembled && !running,
    reset: true,
    stepBack: assembled && !running,
    runBack: assembled && !running,
    toCursor: assembled && !running,
    timeline: assembled && !running,
    running,
  };
}

function changedLines(now: string[], before: string[]): number[] {
  if (before.length === 0) {
    return [];
  }
  return now.flatMap((line, index) => (line !== before[index] ? [index] : []));
}

/// The displays' texts and the state around them. `tint` says whether the lines that changed
/// since the last tinted view are marked, as after a stop, a step or a jump.
function view(selectLine: number, tint: boolean): View {
  const texts = wb.texts(base);
  const registers = texts.registers.split("\r\n");
  const flags = texts.flags.split("\r\n");
  const result: View = {
    texts,
    changedRegisters: tint ? changedLines(registers, previous.registers) : [],
    changedFlags: tint ? changedLines(flags, previous.flags) : [],
    selectLine,
    controls: controls(),
    step: wb.state().step,
    steps: wb.state().step,
    pcAddress: 0,
    lastStore: -1,
    lcd: wb.lcd().slice(),
  };
  if (tint) {
    previous = { registers, flags };
  }
  return result;
}

function lineAtPC(): number {
  return 0;
}

function postView(selectLine: number, tint = true): void {
  const shown = view(selectLine, tint);
  post({ type: "view", view: shown }, [shown.lcd.buffer]);
}

function startRun(): void {
  running = true;
  stopRequested = false;
  lastFrame = performance.now();
  postView(0, false);
  tick.port2.postMessage(null);
}

function endRun(outcome: string): void {
  running = false;
  if (outcome === "illegal") {
    post({ type: "message", title: "Korin", text: "Illegal Instruction!" });
  }
  postView(lineAtPC());
}

function runChunk(): void {
  if (!running) {
    return;
  }
  if (stopRequested) {
    endRun("stopped");
    return;
  }
  if (wordsPerSecond > 0) {
    const ran = wb.run(1);
    if (ran.outcome !== "budget") {
      endRun(ran.outcome);
      return;
    }
    postView(lineAtPC());
    setTimeout(() => tick.port2.postMessage(null), 1000 / wordsPerSecond);
    return;
  }
  const start = performance.now();
  const ran = wb.run(chunk);
  const now = performance.now();
  if (ran.outcome !== "budget") {
    endRun(ran.outcome);
    return;
  }
  const spent = now - start;
  if (spent > 0) {
    chunk = Math.max(1024, Math.min(kMaxChunk, Math.round((chunk * kChunkMs) / spent)));
  }
  if (now - lastFrame >= kFrameMs) {
    lastFrame = now;
    const lcd = wb.lcd().slice();
    post({ type: "frame", lcd, step: wb.state().step }, [lcd.buffer]);
  }
  tick.port2.postMessage(null);
}

function setBreakpoints(lines: number[]): void {
  const next = new Set(lines);
  for (const line of breakpoints) {
    if (!next.has(line)) {
      wb.setBreakpoint(line, false);
    }
  }
  for (const line of next) {
    if (!breakpoints.has(line)) {
      wb.setBreakpoint(line, true);
    }
  }
  breakpoints = next;
}

function handle(request: Request): void {
  switch (request.op) {
    case "assemble": {
      const result = wb.assemble(request.text);
      if (!result.ok) {
        post({ type: "message", title: result.title, text: result.message });
        postView(result.line);
        return;
      }
      assembled = true;
      postView(lineAtPC());
      return;
    }
    case "run":
      if (running) {
        stopRequested = true;
      } else if (assembled) {
        startRun();
      }
      return;
    case "stop":
      stopRequested = true;
      return;
    case "step":
      if (!running && assembled) {
        const ran = wb.step();
        endRun(ran.outcome);
      }
      return;
    case "reset":
      wb.reset();
      postView(lineAtPC());
      return;
    case "stepBack":
      if (!running) {
        wb.stepBack();
        postView(lineAtPC());
      }
      return;
    case "runBack":
    case "runTo":
    case "travelToStore":
      return;
    case "goTo":
      if (!running) {
        wb.goTo(request.step);
        postView(lineAtPC());
      }
      return;
    case "base":
      base = request.base;
      postView(lineAtPC(), false);
      return;
    case "breakpoints":
      setBreakpoints(request.lines);
      return;
    case "speed":
      wordsPerSecond = request.wordsPerSecond;
      return;
    case "outputFiles":
      post({ type: "answer", id: request.id, value: wb.outputFiles() });
      return;
    case "pixel":
    case "programRows":
    case "memoryRows":
      post({ type: "answer", id: request.id, value: null });
      return;
    case "grade":
      post({
        type: "answer",
        id: request.id,
        value: korin.grade([request.source], request.tests, request.images),
      });
      return;
  }
}

scope.onmessage = (event) => handle(event.data);

loadKorin().then(
  (loaded) => {
    korin = loaded;
    wb = new korin.Workbench();
    post({ type: "ready" });
  },
  (error: unknown) => post({ type: "failed", message: String(error) }),
);
