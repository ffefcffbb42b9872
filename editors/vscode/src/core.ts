// The Korin core, compiled to WebAssembly (korin.mjs beside korin.wasm), as the language server
// and the debug adapter use it. Both bundles find the module beside themselves in dist/, so the
// extension needs no native binary. Every call into the module goes through this file. In VS Code
// for the Web the language server gets the module from browserServer.ts instead, so node's
// modules are loaded only when the module is loaded from the file beside the bundle.

export type Outcome = "budget" | "halted" | "illegal" | "breakpoint";
export type SpanKind = "mnemonic" | "register" | "literal" | "label" | "labelReference" | "ignored";

/** A coloured stretch of a line, in UTF-16 units. */
export interface Span {
  start: number;
  length: number;
  kind: SpanKind;
}

export interface AssemblyError {
  line: number;
  kind: "line" | "reach" | "undefinedLabel";
  title: string;
  message: string;
}

export interface Label {
  name: string;
  address: number;
  line: number;
}

interface LiveCheckResult {
  errorLine: number;
  status: string;
  error: AssemblyError | null;
  wordCount: number;
  labels: Label[];
}

interface LiveCheck {
  check(source: string): LiveCheckResult;
  hoverText(line: string, column: number): string;
  delete(): void;
}

export interface RunResult {
  steps: number;
  outcome: Outcome;
}

export interface MachineState {
  r: number[];
  pc: number;
  page: number;
  z: boolean;
  c: boolean;
  step: number;
}

export interface OutputFiles {
  progH: Uint8Array;
  progL: Uint8Array;
  progbin: Uint8Array;
}

export interface ProgramRow {
  address: string;
  word: string;
  instruction: string;
  line: number;
}

interface Workbench {
  assemble(text: string): { ok: true; words: Uint16Array } | ({ ok: false } & AssemblyError);
  run(maxSteps: number): RunResult;
  step(): RunResult;
  runToLine(line: number, maxSteps: number): RunResult;
  state(): MachineState;
  length(): number;
  lcd(): Uint8Array;
  stepBack(): boolean;
  runBack(): number;
  goTo(step: number): boolean;
  setBreakpoint(line: number, on: boolean): void;
  outputFiles(): OutputFiles;
  programRows(first: number, count: number, base: string): ProgramRow[];
  readData(first: number, count: number): Uint16Array;
  writeData(first: number, words: Uint16Array): boolean;
  pixelReadout(x: number, y: number, base: string): string;
  beforeLastStore(address: number): number | null;
  setInput(name: string, value: number): boolean;
  delete(): void;
}

export interface KorinModule {
  classifyLine(line: string): Span[];
  hoverText(line: string, column: number): string;
  LiveCheck: new () => LiveCheck;
  Workbench: new () => Workbench;
}

let loaded: Promise<KorinModule> | undefined;

function loadModule(): Promise<KorinModule> {
  loaded ??= (async () => {
    const path = await import("node:path");
    const { pathToFileURL } = await import("node:url");
    const url = pathToFileURL(path.join(__dirname, "korin.mjs")).href;
    const module = (await import(url)) as { default: () => Promise<KorinModule> };
    return module.default();
  })();
  return loaded;
}

/** A problem of a source text, on its 1-based line. */
export interface Problem {
  line: number;
  message: string;
}

/** Most problems reported for one text: past the first, each is one more assembly. */
const problemLimit = 50;

/** What the language server asks: colours, hover texts, the assembler's messages. */
export class SourceCore {
  private readonly checker: LiveCheck;
  private checked: string | undefined;
  private lastCheck: LiveCheckResult | undefined;

  constructor(private readonly korin: KorinModule) {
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

  /**
   * The first error as Assemble reports it, then those it reports once each earlier one is
   * mended: the line in error keeps its label and becomes one word (nop), so that every later
   * address, and so every later message, stays as it is.
   */
  problems(text: string): Problem[] {
    const lines = sourceLines(text);
    const problems: Problem[] = [];
    let error = this.check(text).error;
    while (error && problems.length < problemLimit) {
      problems.push({ line: error.line, message: error.message.replace(/\r\n/g, "\n") });
      const line = lines[error.line - 1];
      if (line === undefined) {
        break;
      }
      const label = this.spans(line).find((span) => span.kind === "label" && span.start === 0);
      lines[error.line - 1] = (label ? line.slice(0, label.length) : "") + " nop";
      error = this.checker.check(lines.join("\n")).error;
    }
    this.checked = undefined;
    return problems;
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
        return { ok: false, line: result.line, message: result.message };
      }
      return { ok: true, words: result.words.length, files: workbench.outputFiles() };
    } finally {
      workbench.delete();
    }
  }
}

/** Program memory: 14 pages of 256 words. */
export const programWords = 14 * 256;

/** Registers and flags before the first word, as a test file's `given` writes them. */
export type Given = Record<string, number | string | boolean>;

const givenNames = ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "pc", "z", "c"];

/** The value of one `given` entry, or why it is none. */
export function givenValue(name: string, value: number | string | boolean): number | string {
  if (!givenNames.includes(name)) {
    return `unknown name '${name}' (r0 to r6, pc, z or c)`;
  }
  const number =
    typeof value === "boolean"
      ? Number(value)
      : typeof value === "string" && /^(0x[0-9a-f]+|\d+)$/i.test(value)
        ? Number(value)
        : value;
  const limit = name === "z" || name === "c" ? 1 : 65535;
  if (typeof number !== "number" || !Number.isInteger(number) || number < 0 || number > limit) {
    return `'${name}' takes ${limit === 1 ? "true, false, 0 or 1" : "0 to 65535"}, not ${JSON.stringify(value)}`;
  }
  return number;
}

/** One machine with its history and breakpoints, as the debug adapter drives it. */
export class DebugMachine {
  private readonly workbench: Workbench;
  private wordLines = new Set<number>();

  constructor(korin: KorinModule) {
    this.workbench = new korin.Workbench();
  }

  assemble(
    text: string,
  ): { ok: true; words: number } | { ok: false; line: number; message: string } {
    const result = this.workbench.assemble(text);
    this.wordLines = new Set();
    if (!result.ok) {
      return { ok: false, line: result.line, message: result.message.replace(/\r\n/g, " ") };
    }
    const words = result.words.length;
    for (const row of this.workbench.programRows(0, words, "hex")) {
      this.wordLines.add(row.line);
    }
    return { ok: true, words };
  }

  /** Sets the given registers and flags; the first bad entry's complaint. */
  give(given: Given): string | undefined {
    for (const [name, value] of Object.entries(given)) {
      const checked = givenValue(name, value);
      if (typeof checked === "string") {
        return checked;
      }
      if (!this.workbench.setInput(name, checked)) {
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

/** Source files are Windows-1252, as the workbench writes program.txt and korin-cli reads it. */
export function decodeSource(bytes: Uint8Array): string {
  return new TextDecoder("windows-1252").decode(bytes);
}
