// The messages between the page and the worker that owns the machine.

import type { Base, Texts, WorkbenchControls } from "../../src/web/korin";

export type {
  Base,
  MemoryRow,
  OutputFiles,
  ProgramRow,
  Texts,
  WorkbenchControls,
} from "../../src/web/korin";

/// What the displays show after a command: sent when a run or step ends and after every
/// command that changes the machine.
export interface View {
  texts: Texts;
  /// Indexes of the register lines (0 to 7) and flag lines (0, 1) whose value changed.
  changedRegisters: number[];
  changedFlags: number[];
  /// The source line to select, or 0 to leave the selection as it is.
  selectLine: number;
  controls: WorkbenchControls;
  step: number;
  steps: number;
  /// The program address at PC (page * 256 + offset).
  pcAddress: number;
  /// The data address the last word run stored to, -1 for none.
  lastStore: number;
  lcd: Uint8Array<ArrayBuffer>;
  /// Whether the last assembly succeeded, so that Download has files to give.
  assembled: boolean;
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
  | { type: "frame"; lcd: Uint8Array<ArrayBuffer>; step: number }
  | { type: "message"; title: string; text: string }
  | { type: "answer"; id: number; value: unknown };
