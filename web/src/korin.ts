// The WebAssembly core (build/wasm/korin.mjs and korin.wasm), as docs/javascript-api.md describes
// it. The module stays a file of its own beside korin.wasm, which it finds from its own address.

import type { EditorCore } from "./editor";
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

export interface Korin {
  Workbench: new () => Workbench;
  grade(sources: string[], testsToml: string, images: Record<string, Uint8Array>): unknown[];
}

export async function loadKorin(): Promise<Korin> {
  const url = new URL("./korin.mjs", import.meta.url).href;
  const module = (await import(url)) as { default: () => Promise<Korin> };
  return module.default();
}

/// The editor services of the core, when the module has them.
export function editorCore(_korin: Korin): EditorCore | null {
  return null;
}
