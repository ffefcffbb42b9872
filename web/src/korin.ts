// The WebAssembly core (build/wasm/korin.mjs and korin.wasm), as docs/javascript-api.md describes
// it. The module stays a file of its own beside korin.wasm, which it finds from its own address.

import type { EditorCore, Span } from "./editor";
import type { Base, MemoryRow, OutputFiles, ProgramRow, SessionView } from "./protocol";

export type AssemblyResult =
  | { ok: true; words: Uint16Array; lostBreakpoints: number[] }
  | {
      ok: false;
      line: number;
      kind: string;
      title: string;
      message: string;
      lostBreakpoints: number[];
    }
  | { ok: false; refused: string };

/// How a long operation of the session ended, and the box to show for it.
export interface SessionStop {
  cause: "stopped" | "breakpoint" | "halted" | "illegal" | "budget" | "start" | "reached";
  description: string;
  box: { title: string; text: string } | null;
}

/// The workbench (docs/javascript-api.md) with its session: each begin gives the text of its
/// refusal or null, slice() runs the operation on, stop() ends it.
export interface Workbench {
  assemble(text: string): AssemblyResult;
  setSource(source: string): void;
  setBreakpointsOf(
    source: string,
    lines: number[],
  ): { line: number; verified: boolean; message: string }[];
  setSpeed(wordsPerSecond: number): void;
  beginRun(toLine: number, stopAtHalt: boolean, maxSteps: number): string | null;
  beginRunBack(onlyLine: number): string | null;
  beginGoTo(step: number): string | null;
  slice(): { active: boolean; waitMs: number; redraw: boolean; stop: SessionStop | null };
  stop(): SessionStop | null;
  sessionStep(): { refused: string | null; stop: SessionStop | null };
  sessionStepBack(): string | null;
  reset(): void;
  view(base: Base): SessionView;
  lcd(): Uint8Array<ArrayBuffer>;
  outputFiles(): OutputFiles;
  pixelReadout(x: number, y: number, base: Base): string;
  beforeLastStore(address: number): number | null;
  programRows(first: number, count: number, base: Base): ProgramRow[];
  memoryRows(first: number, count: number, base: Base): MemoryRow[];
}

interface LiveCheck {
  check(source: string): {
    errorLine: number;
    status: string;
    error: { line: number; kind: string; title: string; message: string } | null;
  };
  hoverText(line: string, column: number): string;
}

/// One source's results, as korin-cli test --report json gives them.
export interface GradeReport {
  source: string;
  score: number;
  max_score: number;
  tests: {
    name: string;
    score: number;
    max_score: number;
    status: "passed" | "failed";
    /// The failed expectations, then each line of the case's feedback after "feedback: ".
    output: string;
    visibility: "visible" | "hidden" | "after_due_date" | "after_published";
    /// How the run ended; null when the program did not run.
    outcome: "halted" | "budget" | "illegal" | "timeout" | null;
    steps: number;
    max_steps?: number;
    /// The expected LCD with the differing pixels in red, 256 x 256 RGB, when the LCD differs.
    lcdDiff?: Uint8Array;
  }[];
}

export interface Korin {
  Workbench: new () => Workbench;
  LiveCheck: new () => LiveCheck;
  classifyLine(line: string): Span[];
  parseAddress(text: string): number | null;
  grade(
    sources: { name: string; source: string }[],
    tests: string,
    images: Record<string, Uint8Array>,
    options: { testFile: string; base: Base; lcdDiffs: boolean },
  ): GradeReport[];
}

export async function loadKorin(): Promise<Korin> {
  const url = new URL("./korin.mjs", import.meta.url).href;
  const module = (await import(url)) as { default: () => Promise<Korin> };
  return module.default();
}

export function editorCore(korin: Korin): EditorCore {
  const live = new korin.LiveCheck();
  return {
    spans: (line) => korin.classifyLine(line),
    hover: (line, column) => live.hoverText(line, column),
    check: (text) => {
      const found = live.check(text);
      return {
        errorLine: found.errorLine,
        status: found.status,
        message: found.error?.message ?? "",
      };
    },
  };
}
