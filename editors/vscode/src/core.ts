// The Korin core, compiled to WebAssembly (korin.mjs beside korin.wasm), as the language server
// and the debug adapter use it. Both bundles find the module beside themselves in dist/, so the
// extension needs no native binary. Every call into the module goes through this file.
import * as path from "node:path";
import { pathToFileURL } from "node:url";
import type {
  AssemblyResult,
  Given,
  Korin,
  Label,
  LiveCheck,
  LiveCheckResult,
  MachineState,
  OutputFiles,
  ProgramRow,
  RunResult,
  Span,
  Workbench,
} from "../../../src/web/korin";
import { loadKorin } from "../../../src/web/load_korin";

let loading: Promise<Korin> | undefined;
let loaded: Korin | undefined;

/** The words of program memory, from the module once it has loaded. */
export let programWords = 0;

/** The module, loaded once a process: the adapter waits for it before it takes requests. */
export function loadModule(): Promise<Korin> {
  loading ??= loadKorin(pathToFileURL(path.join(__dirname, "korin.mjs")).href).then((korin) => {
    loaded = korin;
    programWords = korin.programWords;
    return korin;
  });
  return loading;
}

function loadedModule(): Korin {
  if (!loaded) {
    throw new Error("The Korin core has not loaded yet");
  }
  return loaded;
}

/** Where and why an assembly failed; a refusal (while the session runs) is on no line. */
function assemblyProblem(result: Exclude<AssemblyResult, { ok: true }>): Problem {
  return "refused" in result
    ? { line: 0, message: result.refused }
    : { line: result.line, message: result.message };
}

/** A problem of a source text, on its 1-based line. */
export interface Problem {
  line: number;
  message: string;
}

/** A problem at the columns of its token on the line (UTF-16 units). */
export interface SourceProblem extends Problem {
  start: number;
  length: number;
}

/** What the language server asks: colours, hover texts, the assembler's messages. */
export class SourceCore {
  private readonly checker: LiveCheck;
  private checked: string | undefined;
  private lastCheck: LiveCheckResult | undefined;

  constructor(private readonly korin: Korin) {
    this.checker = new korin.LiveCheck();
  }

  spans(line: string): Span[] {
    return this.korin.classifyLine(line);
  }

  private check(text: string): LiveCheckResult {
    if (this.checked !== text || !this.lastCheck) {
      this.lastCheck = this.checker.check(text);
      this.checked = text;
    }
    return this.lastCheck;
  }

  /** Every error of the text, from the assembler's one pass; the first is Assemble's. */
  problems(text: string): SourceProblem[] {
    return this.check(text).errors.map(({ line, start, length, message }) => ({
      line,
      start,
      length,
      message: message.replace(/\r\n/g, "\n"),
    }));
  }

  /** The hover text at a 0-based column of a 1-based line, labels named from the text. */
  hover(text: string, line: number, column: number): string {
    this.check(text);
    return this.checker.hoverText(sourceLines(text)[line - 1] ?? "", column);
  }

  /** The forms of a mnemonic and what it does. */
  mnemonicHelp(mnemonic: string): string {
    return this.korin.hoverText(` ${mnemonic}`, 1);
  }

  /** The labels of the text's assembly, with their addresses. */
  labels(text: string): Label[] {
    return this.check(text).labels;
  }

  /** Assembles as Assemble does: the three output files, or the error. */
  assemble(
    text: string,
  ):
    { ok: true; words: number; files: OutputFiles } | { ok: false; line: number; message: string } {
    const workbench = new this.korin.Workbench();
    try {
      const result = workbench.assemble(text);
      if (!result.ok) {
        return { ok: false, ...assemblyProblem(result) };
      }
      return { ok: true, words: result.words.length, files: workbench.outputFiles() };
    } finally {
      workbench.delete();
    }
  }
}

/** One machine with its history and breakpoints, as the debug adapter drives it. */
export class DebugMachine {
  private readonly workbench: Workbench;
  private wordLines = new Set<number>();

  constructor(private readonly korin: Korin) {
    this.workbench = new korin.Workbench();
  }

  assemble(
    text: string,
  ): { ok: true; words: number } | { ok: false; line: number; message: string } {
    const result = this.workbench.assemble(text);
    this.wordLines = new Set();
    if (!result.ok) {
      const { line, message } = assemblyProblem(result);
      return { ok: false, line, message: message.replace(/\r\n/g, " ") };
    }
    const words = result.words.length;
    for (const row of this.workbench.programRows(0, words, "hex")) {
      this.wordLines.add(row.line);
    }
    return { ok: true, words };
  }

  /** Sets the given registers and flags; the first bad entry's complaint. */
  give(given: Given): string | undefined {
    const checked = this.korin.parseGiven(given);
    if (!checked.ok) {
      return checked.message;
    }
    for (const { name, value } of checked.inputs) {
      if (!this.workbench.setInput(name, value)) {
        return `'${name}' can be given only before the first word runs`;
      }
    }
    return undefined;
  }

  /** Whether a word was assembled from the line, so that a breakpoint on it can stop a run. */
  hasWord(line: number): boolean {
    return this.wordLines.has(line);
  }

  /** Sets or clears a line's breakpoint; whether it can stop a run. */
  setBreakpoint(line: number, on: boolean): boolean {
    this.workbench.setBreakpoint(line, on);
    return this.hasWord(line);
  }

  run(maxSteps: number): RunResult {
    return this.workbench.run(maxSteps);
  }
  step(): RunResult {
    return this.workbench.step();
  }
  runToLine(line: number, maxSteps: number): RunResult {
    return this.workbench.runToLine(line, maxSteps);
  }
  stepBack(): boolean {
    return this.workbench.stepBack();
  }
  runBack(): number {
    return this.workbench.runBack();
  }
  goTo(step: number): boolean {
    return this.workbench.goTo(step);
  }
  state(): MachineState {
    return this.workbench.state();
  }
  historyLength(): number {
    return this.workbench.length();
  }
  lcd(): Uint8Array {
    return this.workbench.lcd();
  }
  programRow(address: number): ProgramRow {
    return this.workbench.programRows(address, 1, "hex")[0]!;
  }
  readData(address: number, count: number): Uint16Array {
    return this.workbench.readData(address, count);
  }
  /** False once a word has run: the history replays from inputs given before the first. */
  writeData(address: number, words: Uint16Array): boolean {
    return this.workbench.writeData(address, words);
  }
  pixelReadout(x: number, y: number): string {
    return this.workbench.pixelReadout(x, y, "hex");
  }
  beforeLastStore(address: number): number | undefined {
    return this.workbench.beforeLastStore(address) ?? undefined;
  }
  delete(): void {
    this.workbench.delete();
  }
}

export async function loadDebugMachine(): Promise<DebugMachine> {
  return new DebugMachine(await loadModule());
}

export async function loadSourceCore(): Promise<SourceCore> {
  return new SourceCore(await loadModule());
}

/** The lines of a text as the assembler counts them: each ends at LF or CR LF. */
export function sourceLines(text: string): string[] {
  return text.split(/\r?\n/);
}

/** A source file's text, read as the window and korin-cli read program.txt. */
export function decodeSource(bytes: Uint8Array): string {
  return loadedModule().sourceFromBytes(bytes);
}
