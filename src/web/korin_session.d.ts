// The session's part of the module's declaration (src/workbench/session.h, bound in
// src/web/js_workbench.*): korin.d.ts re-exports this file, its Workbench has the members of
// WorkbenchSession and its Korin those of SessionApi.

import type { Base, Texts, WorkbenchControls } from "./korin";

/// A breakpoint as the session answers for it: whether a word of the program is assembled from
/// its line, and why not when not.
export interface BreakpointAnswer {
  line: number;
  verified: boolean;
  message: string;
}

export type StopCause =
  | "stopped"
  | "breakpoint"
  | "halted"
  | "illegal"
  | "budget"
  | "start"
  | "reached"
  | "watch"
  | "stepped";

/// An open call of the call stack: the subroutine (its label, or its address in decimal; the
/// program itself for the last frame) and where it stands: PC in the innermost, the call it
/// waits on in the others.
export interface StackFrame {
  name: string;
  /// page * 256 + offset.
  address: number;
  /// The source line of that word, 0 for none.
  line: number;
}

/// A breakpoint with a condition on the machine ("r1 == 5", "z", "[100] > 3") and a hit
/// condition ("5", ">= 5", "% 5"); empty or absent for none.
export interface BreakpointSetting {
  line: number;
  condition?: string;
  hitCondition?: string;
}

/// A watchpoint: a run stops after a store to a data address from first to last (with value,
/// only a store of that value); Run Back stops at the last store to one of them.
export interface Watchpoint {
  first: number;
  last: number;
  value: number | null;
}

/// How a long operation or a step ended, with the box to show, if any.
export interface StopReport {
  cause: StopCause;
  description: string;
  box: { title: string; text: string } | null;
}

/// One slice of the operation under way.
export interface Slice {
  /// The operation goes on: slice again after waitMs.
  active: boolean;
  waitMs: number;
  /// The view changed enough to draw it again.
  redraw: boolean;
  /// How the operation ended, when this slice ended it.
  stop: StopReport | null;
}

export type Operation = "none" | "run" | "runBack" | "travel";

/// What a frontend draws after a slice or a command.
export interface SessionView {
  texts: Texts;
  controls: WorkbenchControls;
  /// Indexes of the register lines (0 to 7) and flag lines (0, 1) whose value changed.
  changedRegisters: number[];
  changedFlags: number[];
  /// The line to select (0 for none), and the line of PC.
  selectLine: number;
  pcLine: number;
  /// page * 256 + offset.
  pcAddress: number;
  step: number;
  steps: number;
  /// The data address the word of this step stored to, -1 for none.
  lastStore: number;
  /// Words a second the current or last run reached.
  rate: number;
  operation: Operation;
  progress: { done: number; total: number };
  assembled: boolean;
  /// The machine takes inputs now (setInput, setPixel, loadLcd, writeData): at step 0 with no
  /// operation under way.
  inputs: boolean;
}

/// The Workbench's session: the long operations in slices, as every frontend drives them. Each
/// begin gives the text of its refusal, or null when it began.
export interface WorkbenchSession {
  /// The identity of the program's source, which the breakpoints must name.
  setSource(source: string): void;
  setBreakpointsOf(source: string, lines: number[]): BreakpointAnswer[];
  setBreakpointsWith(source: string, settings: BreakpointSetting[]): BreakpointAnswer[];
  setWatchpoints(watches: Watchpoint[]): void;
  sessionBreakpoints(): BreakpointAnswer[];
  setSpeed(wordsPerSecond: number): void;
  beginRun(toLine: number, stopAtHalt: boolean, maxSteps: number): string | null;
  beginRunBack(onlyLine: number): string | null;
  beginGoTo(step: number): string | null;
  slice(): Slice;
  stop(): StopReport | null;
  sessionStep(): { refused: string | null; stop: StopReport | null };
  sessionStepBack(): string | null;
  /// Step Over (a call with its subroutine, up to the word after it; another word alone) and
  /// Step Out (on to the return of the innermost call, refused outside one): runs as beginRun,
  /// ending with the cause "stepped".
  beginStepOver(): string | null;
  beginStepOut(): string | null;
  /// The open calls at the current step, innermost first, the program's frame last. After a
  /// long run the calls are followed a slice at a time: while complete is false the one frame
  /// stands at PC, named "(following the run...)"; ask again for the rest.
  callStack(): { complete: boolean; frames: StackFrame[] };
  /// A run (beginRun, Step Over, Step Out) that stopped at a breakpoint goes on from there
  /// toward the same end, as after a logpoint, which logs and goes on; the refusal, or null.
  carryOn(): string | null;
  view(base: Base): SessionView;
  /// Why inputs cannot be given now ("Inputs are given before the first word: go to step 0"),
  /// or null when setInput, writeData and setPixel take them.
  inputRefusal(): string | null;
  /// An expression's value on the machine as it stands: what a condition takes ("r1", "[100]",
  /// "r1 == 5"), or "pixel X Y" for the LCD's grey level there.
  evaluate(expression: string): { ok: true; value: number } | { ok: false; message: string };
  /// A logpoint's message with each "{expression}" replaced by its value in decimal, or by
  /// "{reason}" when it cannot be read; "{{" and "}}" stand for a brace.
  logMessage(text: string): string;
  /// How often each line's words ran from the start of the run to the current step, exact
  /// after any travel; null while an operation goes on. Counting takes a slice at the most:
  /// while complete is false, ask again (after a wait, as between slices) for the rest.
  lineCounts(): LineCounts | null;
}

/// A line that ran: how often, its heat beside the hottest line (1 to 5, on a logarithmic
/// scale, for a tint) and what a hover over it tells ("Ran 12 times").
export interface LineCount {
  line: number;
  count: number;
  heat: 1 | 2 | 3 | 4 | 5;
  text: string;
}

export interface LineCounts {
  complete: boolean;
  lines: LineCount[];
}

/// The forms the debugger shows a word in.
export type ValueForm = "dec" | "hex" | "bin" | "signed" | "grey";

/// The module's members that the session adds.
export interface SessionApi {
  /// A word in a form: the window's digits for a base, "-1" for 65535 signed, "255" as grey
  /// (the low byte, what a store of it paints); null for another form or no word.
  valueText(value: number, form: ValueForm): string | null;
}
