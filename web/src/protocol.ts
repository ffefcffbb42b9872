// The messages between the page and the worker that owns the machine.

import type {
  Base,
  BreakpointSetting,
  Input,
  LineCount,
  SessionView,
  StackFrame,
  Watchpoint,
} from "../../src/web/korin";

export type {
  Base,
  MemoryRow,
  OutputFiles,
  ProgramRow,
  WorkbenchControls,
} from "../../src/web/korin";

/// What the displays show: sent after every command that changes the machine, at a stop, and
/// during a long operation at most once a frame.
export interface View extends SessionView {
  lcd: Uint8Array<ArrayBuffer>;
  /// The open calls at a stop, innermost first; empty while an operation goes on.
  calls: StackFrame[];
  /// R0 to R6 and PC, the values of the register display's lines.
  registers: number[];
}

export type Request =
  | { op: "assemble"; text: string }
  | { op: "run" }
  | { op: "step" }
  | { op: "reset" }
  | { op: "stepBack" }
  | { op: "stepOver" }
  | { op: "stepOut" }
  | { op: "runBack" }
  | { op: "runTo"; line: number }
  | { op: "goTo"; step: number }
  | { op: "base"; base: Base }
  | { op: "breakpoints"; settings: BreakpointSetting[]; id: number }
  | { op: "watchpoints"; watches: Watchpoint[] }
  | { op: "speed"; wordsPerSecond: number }
  | { op: "inputs"; inputs: Input[] }
  | { op: "pixelInput"; address: number; grey: number }
  | { op: "dataInput"; address: number; value: number }
  /// Why inputs are not taken now, told as a refusal when they are not.
  | { op: "inputRefusal" }
  /// A test case run again in the debugger: the source assembled, then the case's run.
  | {
      op: "runCase";
      source: string;
      tests: string;
      testFile: string;
      images: Record<string, Uint8Array>;
      index: number;
    }
  | { op: "travelToStore"; address: number }
  | { op: "pixel"; address: number; id: number }
  | { op: "memoryRows"; first: number; count: number; id: number }
  | { op: "outputFiles"; id: number }
  | { op: "programRows"; id: number }
  | { op: "wordPicture"; address: number; theme: "light" | "dark"; id: number }
  | {
      op: "grade";
      source: string;
      tests: string;
      testFile: string;
      images: Record<string, Uint8Array>;
      id: number;
    };

export type Reply =
  | { type: "ready" }
  | { type: "failed"; message: string }
  | { type: "view"; view: View }
  | { type: "message"; title: string; text: string }
  /// What a stop was, the session's words for it ("Stored 255 to [100]"), when it says more
  /// than that the machine stopped.
  | { type: "stopped"; description: string }
  /// A command the session refused, with its text ("Inputs are given before the first word: go
  /// to step 0").
  | { type: "refused"; text: string }
  | { type: "answer"; id: number; value: unknown }
  /// How often each line ran, as of the step of the last view once the counting is done.
  | { type: "counts"; lines: LineCount[] }
  /// The open calls of the last view's step, once the session has followed them there (the
  /// view had the one frame at PC meanwhile).
  | { type: "calls"; calls: StackFrame[] };
