// The messages between the page and the worker that owns the machine.

export type Base = "dec" | "hex" | "bin";

export interface Texts {
  registers: string;
  flags: string;
  instruction: string;
}

/// Which commands can be given now, and the caption of Run (which reads Stop during a run).
export interface Controls {
  assemble: boolean;
  run: boolean;
  step: boolean;
  reset: boolean;
  stepBack: boolean;
  runBack: boolean;
  toCursor: boolean;
  timeline: boolean;
  running: boolean;
}

export interface ProgramRow {
  address: string;
  word: number;
  disassembly: string;
  line: number;
  source: string;
}

/// What the displays show after a command: sent when a run or step ends and after every
/// command that changes the machine.
export interface View {
  texts: Texts;
  /// Indexes of the register lines (0 to 7) and flag lines (0, 1) whose value changed.
  changedRegisters: number[];
  changedFlags: number[];
  /// The source line to select, or 0 to leave the selection as it is.
  selectLine: number;
  controls: Controls;
  step: number;
  steps: number;
  /// The program address at PC (page * 256 + offset) and the data address stored to last.
  pcAddress: number;
  lastStore: number;
  lcd: Uint8Array;
}

export type Request =
  | { op: "assemble"; text: string }
  | { op: "run" }
  | { op: "stop" }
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
  | { op: "outputFiles"; id: number }
  | { op: "programRows"; id: number }
  | { op: "memoryRows"; first: number; count: number; id: number }
  | { op: "grade"; source: string; tests: string; images: Record<string, Uint8Array>; id: number };

export type Reply =
  | { type: "ready" }
  | { type: "failed"; message: string }
  | { type: "view"; view: View }
  | { type: "frame"; lcd: Uint8Array; step: number }
  | { type: "message"; title: string; text: string }
  | { type: "answer"; id: number; value: unknown };
