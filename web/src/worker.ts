// The machine runs here, away from the page, so that a long run never blocks it. The workbench
// decides what each command does; this worker drives its run protocol as the window does: a run
// goes in chunks of about kChunkMs, and between a chunk and the advance of its last word the
// worker takes its queued messages, where a Stop (Run again), a Reset or a change of base
// reaches the run.

import type { Korin, Workbench } from "../../src/web/korin";
import { loadKorin } from "./korin";
import type { Base, Reply, Request, View } from "./protocol";

const kChunkMs = 20;
const kFrameMs = 16;
const kFirstChunk = 1 << 14;
const kMinChunk = 1 << 10;
const kMaxChunk = 1 << 26;
/// The box of an illegal word has the platform's default title: the application's name.
const kDefaultTitle = "Korin";

interface Scope {
  onmessage: ((event: MessageEvent<Request>) => void) | null;
  postMessage(message: Reply, transfer?: Transferable[]): void;
}
const scope = self as unknown as Scope;

let korin: Korin;
let wb: Workbench;
let base: Base = "dec";
let assembled = false;
/// The words of the last assembly, whatever its outcome: the rows of the program view.
let wordCount = 0;
let wordsPerSecond = 0;
let chunk = kFirstChunk;
let lastFrame = 0;
let breakpoints = new Set<number>();
/// The line To Cursor added a breakpoint to for its run, 0 for none.
let cursorLine = 0;
let changed = { registers: [] as number[], flags: [] as number[] };

// A message to itself lets the run go on once the worker has taken its queued messages; a timer
// would wait a clamped few milliseconds every time.
const tick = new MessageChannel();
let next: (() => void) | null = null;
const suspended: (() => void)[] = [];
tick.port1.onmessage = () => {
  const resume = next;
  next = null;
  resume?.();
};
function afterMessages(resume: () => void, delayMs = 0): void {
  next = resume;
  if (delayMs > 0) {
    setTimeout(() => tick.port2.postMessage(null), delayMs);
  } else {
    tick.port2.postMessage(null);
  }
}

function post(reply: Reply, transfer: Transferable[] = []): void {
  scope.postMessage(reply, transfer);
}

/// The displays after a command; `tint` takes the changes since the last tinted view, as after
/// a stop, a step or a jump.
function postView(tint = true): void {
  if (tint) {
    const found = wb.changes();
    changed = {
      registers: found.registers.flatMap((on, index) => (on ? [index] : [])),
      flags: [found.z, found.c].flatMap((on, index) => (on ? [index] : [])),
    };
  }
  const view: View = {
    texts: wb.texts(base),
    changedRegisters: changed.registers,
    changedFlags: changed.flags,
    selectLine: wb.selectedLine(),
    controls: wb.controls(),
    step: wb.position(),
    steps: wb.length(),
    pcAddress: pcAddress(),
    lastStore: wb.lastWordStore() ?? -1,
    lcd: wb.lcd(),
    assembled,
  };
  post({ type: "view", view }, [view.lcd.buffer]);
}

function pcAddress(): number {
  const state = wb.state();
  return state.page * 256 + state.pc;
}

function postFrame(now: number): void {
  if (now - lastFrame >= kFrameMs) {
    lastFrame = now;
    const lcd = wb.lcd();
    post({ type: "frame", lcd, step: wb.position() }, [lcd.buffer]);
  }
}

function startRun(): void {
  if (!wb.controls().run) {
    return;
  }
  if (!wb.pressRun()) {
    // That was Stop: the loop ends at its next advance.
    return;
  }
  if (next) {
    // A Run right after a Stop, in the same batch of messages: the new loop runs nested, and
    // the one it interrupted resumes when it ends (and ends too, its Stop seen).
    suspended.push(next);
    next = null;
  }
  lastFrame = performance.now();
  postView(false);
  runChunk();
}

function endRun(): void {
  wb.endRun();
  if (cursorLine > 0) {
    if (!breakpoints.has(cursorLine)) {
      wb.setBreakpoint(cursorLine, false);
    }
    cursorLine = 0;
  }
  postView();
  const outer = suspended.pop();
  if (outer) {
    afterMessages(outer);
  }
}

function runChunk(): void {
  const paced = wordsPerSecond > 0;
  const start = performance.now();
  const ran = wb.runChunk(paced ? 1 : chunk);
  if (ran.outcome === "illegal") {
    // The word is not run and PC is not advanced: the next Run reports it again.
    post({ type: "message", title: kDefaultTitle, text: "Illegal Instruction!" });
    endRun();
    return;
  }
  if (paced) {
    if (!wb.advance()) {
      endRun();
      return;
    }
    postView();
    afterMessages(runChunk, 1000 / wordsPerSecond);
    return;
  }
  const now = performance.now();
  const spent = now - start;
  if (ran.outcome === "budget" && spent > 0) {
    chunk = Math.max(kMinChunk, Math.min(kMaxChunk, Math.round((chunk * kChunkMs) / spent)));
  }
  postFrame(now);
  afterMessages(() => {
    if (wb.advance()) {
      runChunk();
    } else {
      endRun();
    }
  });
}

function setBreakpoints(lines: number[]): void {
  const wanted = new Set(lines);
  for (const line of breakpoints) {
    if (!wanted.has(line) && line !== cursorLine) {
      wb.setBreakpoint(line, false);
    }
  }
  for (const line of wanted) {
    wb.setBreakpoint(line, true);
  }
  breakpoints = wanted;
}

function answer(id: number, value: unknown, transfer: Transferable[] = []): void {
  post({ type: "answer", id, value }, transfer);
}

function handle(request: Request): void {
  switch (request.op) {
    case "assemble": {
      if (!wb.controls().assemble) {
        return;
      }
      const result = wb.assemble(request.text);
      assembled = result.ok;
      wordCount = result.ok ? result.words.length : 0;
      if (!result.ok && !("refused" in result)) {
        post({ type: "message", title: result.title || kDefaultTitle, text: result.message });
      }
      postView();
      return;
    }
    case "run":
      startRun();
      return;
    case "runTo":
      if (wb.controls().toCursor) {
        cursorLine = request.line;
        wb.setBreakpoint(cursorLine, true);
        startRun();
      }
      return;
    case "step":
      if (wb.controls().step) {
        const ran = wb.step();
        if (ran.outcome === "illegal") {
          post({ type: "message", title: kDefaultTitle, text: "Illegal Instruction!" });
        }
        postView();
      }
      return;
    case "reset":
      // A run goes on over the reset machine, as in the window.
      wb.reset();
      postView();
      return;
    case "stepBack":
      if (wb.stepBack()) {
        postView();
      }
      return;
    case "runBack":
      if (wb.controls().runBack) {
        wb.runBack();
        postView();
      }
      return;
    case "goTo":
      if (wb.goTo(request.step)) {
        postView();
      }
      return;
    case "travelToStore": {
      const step = wb.beforeLastStore(request.address);
      if (step !== null && wb.goTo(step)) {
        postView();
      }
      return;
    }
    case "base":
      base = request.base;
      postView(false);
      return;
    case "breakpoints":
      setBreakpoints(request.lines);
      return;
    case "speed":
      wordsPerSecond = request.wordsPerSecond;
      return;
    case "outputFiles": {
      const files = wb.outputFiles();
      answer(request.id, files, [files.progH.buffer, files.progL.buffer, files.progbin.buffer]);
      return;
    }
    case "pixel":
      answer(request.id, wb.pixelReadout(request.address & 255, request.address >> 8, base));
      return;
    case "programRows":
      answer(request.id, wb.programRows(0, wordCount, base));
      return;
    case "memoryRows":
      answer(request.id, wb.memoryRows(request.first, request.count, base));
      return;
    case "grade":
      try {
        answer(
          request.id,
          korin.grade(
            [{ name: "program.txt", source: request.source }],
            request.tests,
            request.images,
            {
              testFile: request.testFile,
              base,
              lcdDiffs: true,
            },
          )[0],
        );
      } catch (error) {
        answer(request.id, { error: error instanceof Error ? error.message : String(error) });
      }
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
