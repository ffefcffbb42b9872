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
  | { ok: true; words: number }
  | { ok: false; words: number; line: number; message: string; title: string };

/// The workbench as a worker drives it: the run protocol of the window in its steps (pressRun,
/// then runChunk and advance in turns, then endRun), travel through the history and the views.
export interface PageWorkbench {
  assemble(text: string): AssemblyResult;
  pressRun(): boolean;
  runChunk(words: number): RunResult;
  advance(): boolean;
  endRun(): void;
  step(): RunResult;
  stepBack(): boolean;
  goTo(step: number): boolean;
  runBack(): number;
  goToStore(address: number): boolean;
  reset(): void;
  setBreakpoint(line: number, on: boolean): void;
  position(): number;
  length(): number;
  selectedLine(): number;
  running(): boolean;
  texts(base: Base): Texts;
  changes(): { registers: number[]; flags: number[] };
  controls(): WorkbenchControls;
  lcd(): Uint8Array<ArrayBuffer>;
  outputFiles(): OutputFiles;
  pixelReadout(address: number, base: Base): string;
  programRows(base: Base): ProgramRow[];
  memoryRows(first: number, count: number, base: Base): MemoryRow[];
  pcAddress(): number;
  lastStore(): number;
}

interface LiveCheck {
  check(source: string): {
    errorLine: number;
    status: string;
    error: { line: number; kind: string; title: string; message: string } | null;
  };
  hoverText(line: string, column: number): string;
}

export interface Korin {
  PageWorkbench: new () => PageWorkbench;
  LiveCheck: new () => LiveCheck;
  classifyLine(line: string): Span[];
  grade(sources: string[], testsToml: string, images: Record<string, Uint8Array>): unknown[];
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
