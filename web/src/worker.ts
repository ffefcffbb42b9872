// The machine runs here, away from the page, so that a long run never blocks it. The module's
// session decides everything about a run: this worker routes the page's commands to it, runs
// its slices one after another with the page's messages taken in between (so a Stop, a Reset
// or a change of base reaches a run at once), and posts the view when a slice says it is due.

import type { Korin, StopReport, Workbench } from "../../src/web/korin";
import { loadKorin } from "./korin";
import type { Base, Reply, Request, View } from "./protocol";

/// The box of an illegal word has the platform's default title: the application's name.
const kDefaultTitle = "Korin";
/// The page's program is one source; its breakpoints are that source's.
const kSource = "program.txt";
/// The most words a run may ask for: the largest count JavaScript holds exactly.
const kNoBudget = 2 ** 53;

interface Scope {
  onmessage: ((event: MessageEvent<Request>) => void) | null;
  postMessage(message: Reply, transfer?: Transferable[]): void;
}
const scope = self as unknown as Scope;

let korin: Korin;
let wb: Workbench;
let base: Base = "dec";
/// The words of the last assembly, whatever its outcome: the rows of the program view.
let wordCount = 0;

function post(reply: Reply, transfer: Transferable[] = []): void {
  scope.postMessage(reply, transfer);
}

function postView(): void {
  const session = wb.view(base);
  const state = wb.state();
  const calls = session.operation === "none" ? wb.callStack() : { complete: true, frames: [] };
  const view: View = {
    ...session,
    lcd: wb.lcd(),
    registers: [...state.r, state.pc],
    calls: calls.frames,
  };
  post({ type: "view", view }, [view.lcd.buffer]);
  followCalls(calls.complete);
  countLines();
}

// After a long run the session follows the calls a slice at a time, with the page's messages
// taken in between; the view had the one frame at PC, the full stack comes once it is known.
let following: ReturnType<typeof setTimeout> | undefined;

function followCalls(complete: boolean): void {
  clearTimeout(following);
  following = undefined;
  if (complete) {
    return;
  }
  following = setTimeout(() => {
    const calls = wb.callStack();
    if (calls.complete) {
      post({ type: "calls", calls: calls.frames });
    }
    followCalls(calls.complete);
  }, 0);
}

// The line counts of a stopped machine, counted a slice at a time with the page's messages
// taken in between; none while an operation goes on.
let counting: ReturnType<typeof setTimeout> | undefined;
let countsShown = false;

function countLines(): void {
  clearTimeout(counting);
  counting = undefined;
  const counts = wb.lineCounts();
  if (counts?.complete) {
    post({ type: "counts", lines: counts.lines });
    countsShown = counts.lines.length > 0;
  } else if (counts) {
    counting = setTimeout(countLines, 0);
  } else if (countsShown) {
    post({ type: "counts", lines: [] });
    countsShown = false;
  }
}

function tellStop(stop: StopReport): void {
  if (stop.box) {
    post({ type: "message", title: stop.box.title || kDefaultTitle, text: stop.box.text });
  } else if (stop.description) {
    post({ type: "stopped", description: stop.description });
  }
  postView();
}

// The next slice waits for its time with a timer; one due at once goes through a message to
// itself, which runs as soon as the worker has taken its queued messages (a timer would wait a
// clamped few milliseconds every time).
const tick = new MessageChannel();
let tickQueued = false;
let timer: ReturnType<typeof setTimeout> | undefined;
tick.port1.onmessage = () => {
  tickQueued = false;
  runSlice();
};

function schedule(waitMs: number): void {
  clearTimeout(timer);
  timer = undefined;
  if (waitMs >= 1) {
    timer = setTimeout(() => {
      timer = undefined;
      runSlice();
    }, waitMs);
  } else if (!tickQueued) {
    tickQueued = true;
    tick.port2.postMessage(null);
  }
}

function runSlice(): void {
  const slice = wb.slice();
  if (slice.stop) {
    tellStop(slice.stop);
    return;
  }
  if (slice.redraw) {
    postView();
  }
  if (slice.active) {
    schedule(slice.waitMs);
  }
}

/// An operation began (its refusal null): the page sees its controls, and its slices start.
function began(refusal: string | null): void {
  if (refusal === null) {
    postView();
    schedule(0);
  }
}

/// Tells the page why an input was not taken, when the session says so.
function tellInputRefusal(): void {
  const refused = wb.inputRefusal();
  if (refused !== null) {
    post({ type: "refused", text: refused });
  }
}

/// The assembly of the page's source, with the box of its error: whether it assembled. Off
/// during a run, as the window's button is.
function assembleSource(text: string): boolean {
  const result = wb.assemble(text);
  if ("refused" in result) {
    post({ type: "refused", text: result.refused });
    return false;
  }
  wordCount = result.ok ? result.words.length : 0;
  if (!result.ok) {
    post({ type: "message", title: result.title || kDefaultTitle, text: result.message });
  }
  return result.ok;
}

function answer(id: number, value: unknown, transfer: Transferable[] = []): void {
  post({ type: "answer", id, value }, transfer);
}

function handle(request: Request): void {
  switch (request.op) {
    case "assemble":
      assembleSource(request.text);
      postView();
      return;
    case "runCase":
      if (assembleSource(request.source)) {
        try {
          const refused = wb.runCase(
            request.tests,
            request.images,
            request.testFile,
            request.index,
          );
          if (refused !== null) {
            post({ type: "refused", text: refused });
          }
        } catch (error) {
          post({ type: "message", title: "Error!", text: String((error as Error).message) });
        }
      }
      postView();
      return;
    case "run": {
      // Run is Stop while anything goes on.
      const stopped = wb.stop();
      if (stopped) {
        tellStop(stopped);
      } else {
        began(wb.beginRun(0, false, kNoBudget));
      }
      return;
    }
    case "runTo":
      began(wb.beginRun(request.line, false, kNoBudget));
      return;
    case "step": {
      const stepped = wb.sessionStep();
      if (stepped.refused === null) {
        if (stepped.stop) {
          tellStop(stepped.stop);
        } else {
          postView();
        }
      }
      return;
    }
    case "reset":
      // A run goes on over the reset machine, as in the window.
      wb.reset();
      postView();
      return;
    case "stepBack":
      if (wb.sessionStepBack() === null) {
        postView();
      }
      return;
    case "runBack":
      began(wb.beginRunBack(0));
      return;
    case "stepOver":
    case "stepOut": {
      const refused = request.op === "stepOver" ? wb.beginStepOver() : wb.beginStepOut();
      if (refused === null) {
        began(refused);
      } else {
        post({ type: "stopped", description: refused });
      }
      return;
    }
    case "goTo":
      began(wb.beginGoTo(request.step));
      return;
    case "travelToStore": {
      const step = wb.beforeLastStore(request.address);
      if (step !== null) {
        began(wb.beginGoTo(step));
      }
      return;
    }
    case "base":
      base = request.base;
      postView();
      return;
    case "breakpoints":
      answer(request.id, wb.setBreakpointsWith(kSource, request.settings));
      return;
    case "pixelInput":
      if (!wb.setPixel(request.address, request.grey)) {
        tellInputRefusal();
      }
      postView();
      return;
    case "dataInput":
      if (!wb.writeData(request.address, [request.value])) {
        tellInputRefusal();
      }
      postView();
      return;
    case "inputRefusal":
      tellInputRefusal();
      return;
    case "watchpoints":
      wb.setWatchpoints(request.watches);
      return;
    case "speed":
      wb.setSpeed(request.wordsPerSecond);
      return;
    case "inputs":
      for (const input of request.inputs) {
        if (!wb.setInput(input.name, input.value)) {
          tellInputRefusal();
          break;
        }
      }
      postView();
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
    case "wordPicture":
      answer(request.id, wb.wordPicture(request.address, request.theme));
      return;
    case "memoryRows":
      answer(request.id, wb.memoryRows(request.first, request.count, base));
      return;
    case "grade":
      try {
        answer(
          request.id,
          korin.grade([{ name: kSource, source: request.source }], request.tests, request.images, {
            testFile: request.testFile,
            base,
            lcdDiffs: true,
          })[0],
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
    wb.setSource(kSource);
    // Held for the worker's whole life: the page learns of its end when the lock is free.
    void navigator.locks.request(self.name, () => {
      post({ type: "ready" });
      return new Promise(() => {});
    });
  },
  (error: unknown) => post({ type: "failed", message: String(error) }),
);
