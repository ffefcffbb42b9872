// The messages between the page and the worker that owns the machine.

export type Base = "dec" | "hex" | "bin";

export interface Texts {
  registers: string;
  flags: string;
  instruction: string;
}

/// Which commands can be given now, and the caption of Run ("&Run", or "S&top" during a run).
export interface WorkbenchControls {
  assemble: boolean;
  run: boolean;
  step: boolean;
  reset: boolean;
  stepBack: boolean;
  runBack: boolean;
  toCursor: boolean;
  timeline: boolean;
  runCaption: string;
}

/// A row of the program view, its texts in the display's base.
export interface ProgramRow {
  address: string;
  word: string;
  instruction: string;
  line: number;
}

export interface MemoryRow {
  address: string;
  value: string;
  grey: string;
}

export interface OutputFiles {
  progH: Uint8Array<ArrayBuffer>;
  progL: Uint8Array<ArrayBuffer>;
  progbin: Uint8Array<ArrayBuffer>;
}

/// The long operation the session is doing.
export type Operation = "none" | "run" | "runBack" | "travel";

/// What the session's view holds: the displays, the controls and the views.
export interface SessionView {
  texts: Texts;
  controls: WorkbenchControls;
  /// Indexes of the register lines (0 to 7) and flag lines (0, 1) whose value changed.
  changedRegisters: number[];
  changedFlags: number[];
  /// The source line to select, or 0 to leave the selection as it is (during a run).
  selectLine: number;
  /// The source line of PC.
  pcLine: number;
  /// The program address at PC (page * 256 + offset).
  pcAddress: number;
  step: number;
  steps: number;
  /// The data address the last word run stored to, -1 for none.
  lastStore: number;
  /// Words a second the current (or last) run reached.
  rate: number;
  operation: Operation;
  /// A Run Back's or a jump's steps done of its steps in all.
  progress: { done: number; total: number };
  /// Whether the last assembly succeeded, so that Download has files to give.
  assembled: boolean;
}

/// What the displays show: sent after every command that changes the machine, at a stop, and
/// during a long operation at most once a frame.
export interface View extends SessionView {
  lcd: Uint8Array<ArrayBuffer>;
}

export type Request =
  | { op: "assemble"; text: string }
  | { op: "run" }
  | { op: "step" }
  | { op: "reset" }
  | { op: "stepBack" }
  | { op: "runBack" }
  | { op: "runTo"; line: number }
  | { op: "goTo"; step: number }
  | { op: "base"; base: Base }
  | { op: "breakpoints"; lines: number[] }
  | { op: "speed"; wordsPerSecond: number }
  | { op: "travelToStore"; address: number }
  | { op: "pixel"; address: number; id: number }
  | { op: "memoryRows"; first: number; count: number; id: number }
  | { op: "outputFiles"; id: number }
  | { op: "programRows"; id: number }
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
  | { type: "answer"; id: number; value: unknown };
