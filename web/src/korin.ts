// The WebAssembly core (build/wasm/korin.mjs and korin.wasm), as docs/javascript-api.md describes
// it. The module stays a file of its own beside korin.wasm, which it finds from its own address.

import type { EditorCore, Span } from "./editor";
import type { Base, Texts } from "./protocol";

export type Outcome = "budget" | "halted" | "illegal" | "breakpoint";

export interface RunResult {
  steps: number;
  outcome: Outcome;
}

export type AssemblyResult =
  | { ok: true; words: number }
  | { ok: false; line: number; message: string; title: string };

export interface MachineState {
  r: number[];
  pc: number;
  page: number;
  z: boolean;
  c: boolean;
  step: number;
}

export interface Workbench {
  assemble(text: string): AssemblyResult;
  run(maxSteps: number): RunResult;
  step(): RunResult;
  state(): MachineState;
  lcd(): Uint8Array;
  stepBack(): boolean;
  goTo(step: number): void;
  reset(): void;
  setBreakpoint(line: number, on: boolean): void;
  texts(base: Base): Texts;
  outputFiles(): { progH: Uint8Array; progL: Uint8Array; progbin: Uint8Array };
  delete(): void;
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
  Workbench: new () => Workbench;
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
      return { errorLine: found.errorLine, status: found.status, message: found.error?.message ?? "" };
    },
  };
}
