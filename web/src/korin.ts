// The WebAssembly core (build/wasm/korin.mjs and korin.wasm), as docs/javascript-api.md describes
// it. The module stays a file of its own beside korin.wasm, which it finds from its own address.

import type { EditorCore, Span } from "./editor";
import type {
  Base,
  MemoryRow,
  OutputFiles,
  ProgramRow,
  Texts,
  WorkbenchControls,
} from "./protocol";

export type Outcome = "budget" | "halted" | "illegal" | "breakpoint";

export interface RunResult {
  steps: number;
  outcome: Outcome;
}

export type AssemblyResult =
  | { ok: true; words: Uint16Array }
  | { ok: false; line: number; kind: string; title: string; message: string };

/// The workbench (docs/javascript-api.md). A worker drives its run protocol in steps: pressRun,
/// then runChunk and advance in turns, then endRun.
export interface Workbench {
  assemble(text: string): AssemblyResult;
  pressRun(): boolean;
  runChunk(words: number): RunResult;
  advance(): boolean;
  endRun(): void;
  step(): RunResult;
  stepBack(): boolean;
  goTo(step: number): boolean;
  runBack(): number;
  reset(): void;
  setBreakpoint(line: number, on: boolean): void;
  position(): number;
  length(): number;
  selectedLine(): number;
  state(): { r: number[]; pc: number; page: number; z: boolean; c: boolean; step: number };
  texts(base: Base): Texts;
  changes(): { registers: boolean[]; z: boolean; c: boolean; page: boolean };
  controls(): WorkbenchControls;
  lcd(): Uint8Array<ArrayBuffer>;
  outputFiles(): OutputFiles;
  pixelReadout(x: number, y: number, base: Base): string;
  beforeLastStore(address: number): number | null;
  lastWordStore(): number | null;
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
