// The types of the WebAssembly module (korin.mjs beside korin.wasm), as docs/javascript-api.md
// describes it: the one declaration the web page and the VS Code extension import.
// tests/wasm/declaration.test.mjs checks it against the built module: every class, member,
// function and constant named here exists there with the number of arguments given here, and
// the module has nothing that is not named here.

import type { SessionApi, WorkbenchSession } from "./korin_session";

export * from "./korin_session";

/// The encodings of source files, as `korin-cli --encoding` takes them.
export type SourceEncoding = "windows-1252" | "utf-8";

/// `"dec"`, `"hex"` or `"bin"`, as `korin-cli --base` takes them.
export type Base = "dec" | "hex" | "bin";

/// How a run or a step ended.
export type Outcome = "budget" | "halted" | "illegal" | "breakpoint";

export interface RunResult {
  /// The words run: a halting word is counted, an illegal one and a word at a breakpoint not.
  steps: number;
  outcome: Outcome;
}

export type AssemblyErrorKind = "line" | "reach" | "undefinedLabel";

export interface AssemblyError {
  line: number;
  kind: AssemblyErrorKind;
  /// The box's title: "Syntax Error!" or "Error!".
  title: string;
  /// The box's text (two lines joined by CR LF for a label out of reach).
  message: string;
}

/// An assembly, with the lines whose breakpoints lost their word; or its refusal while an
/// operation of the session is under way.
export type AssemblyResult =
  | { ok: true; words: Uint16Array<ArrayBuffer>; lostBreakpoints: number[] }
  | ({ ok: false; lostBreakpoints: number[] } & AssemblyError)
  | { ok: false; refused: string };

export interface MachineState {
  r: number[];
  pc: number;
  page: number;
  z: boolean;
  c: boolean;
  step: number;
}

/// The three displays, CR LF between their lines.
export interface Texts {
  registers: string;
  flags: string;
  instruction: string;
}

/// Which controls take clicks, and the caption of Run ("&Run", or "S&top" during a run).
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

export type RunState = "notAssembled" | "idle" | "running" | "stopRequested" | "stepping";

/// What differs between the last two stops: r0 to r6 and PC, the flags and the page.
export interface Changes {
  registers: boolean[];
  z: boolean;
  c: boolean;
  page: boolean;
}

export interface OutputFiles {
  progH: Uint8Array<ArrayBuffer>;
  progL: Uint8Array<ArrayBuffer>;
  progbin: Uint8Array<ArrayBuffer>;
}

export interface Breakpoint {
  line: number;
  /// The line holds no word and is never hit.
  hollow: boolean;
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

export interface Label {
  name: string;
  address: number;
  line: number;
}

export interface Store {
  step: number;
  /// The program address of the storing word.
  address: number;
  line: number;
}

/// An object the module made with `new`: it lives in the module's memory until deleted.
export interface Handle {
  delete(): void;
  /// Deleted at the next turn of the event loop, unless deleted before.
  deleteLater(): this;
  isDeleted(): boolean;
  /// Another handle on the same object, which must be deleted too.
  clone(): this;
  /// Whether both handles are of the same object.
  isAliasOf(other: Handle): boolean;
}

/// One machine with its history and breakpoints, and the window's run protocol.
export interface Workbench extends Handle, WorkbenchSession {
  assemble(text: string): AssemblyResult;
  run(maxSteps: number): RunResult;
  step(): RunResult;
  runToLine(line: number, maxSteps: number): RunResult;
  stepBack(): boolean;
  goTo(step: number): boolean;
  /// The run protocol in steps: pressRun, then runChunk and advance in turns, then endRun.
  pressRun(): boolean;
  runChunk(words: number): RunResult;
  advance(): boolean;
  endRun(): void;
  runBack(): number;
  reset(): void;

  setBreakpoint(line: number, on: boolean): void;
  toggleBreakpoint(line: number): boolean;
  clearBreakpoints(): void;
  editLines(first: number, removed: number, inserted: number): void;
  breakpoints(): Breakpoint[];

  position(): number;
  length(): number;
  state(): MachineState;
  texts(base: Base): Texts;
  /// 65536 grey levels in address order.
  lcd(): Uint8Array<ArrayBuffer>;
  outputFiles(): OutputFiles;
  selectedLine(): number;
  controls(): WorkbenchControls;
  runState(): RunState;
  changes(): Changes;

  labels(): Label[];
  hoverText(line: string, column: number): string;
  programRows(first: number, count: number, base: Base): ProgramRow[];
  memoryRows(first: number, count: number, base: Base): MemoryRow[];
  readData(first: number, count: number): Uint16Array<ArrayBuffer>;
  pixelReadout(x: number, y: number, base: Base): string;
  lastStore(address: number): Store | null;
  beforeLastStore(address: number): number | null;
  lastWordStore(): number | null;
  /// The SVG picture of what the word at a program address (-1: the word at PC) does in the
  /// data path now: its fields, condition, operands, operation, write-back and flags.
  wordPicture(address: number, theme: "light" | "dark"): string;

  /// Inputs before the first word: false, and nothing changes, once a word has run.
  setInput(name: string, value: number | boolean): boolean;
  setPixel(address: number, grey: number): boolean;
  loadLcd(pixels: ArrayLike<number>): boolean;
  writeData(first: number, values: ArrayLike<number>): boolean;
  /// Case `index` of a test file run again in the debugger, on the program assembled last: its
  /// inputs given at step 0, its words run as the grader runs them, every step in the history.
  /// The refusal, or null when it ran; a test file that cannot be used throws as grade does.
  runCase(
    tests: string,
    images: Record<string, ArrayLike<number>>,
    testFile: string,
    index: number,
  ): string | null;
  /// Case `index`'s inputs given at step 0 with no word run, on the program assembled last, as a
  /// debugger that starts on a case stops on entry; the history starts again from them. The
  /// refusal, or null when they are given; a test file that cannot be used throws as grade does.
  giveCase(
    tests: string,
    images: Record<string, ArrayLike<number>>,
    testFile: string,
    index: number,
  ): string | null;
}

export type SpanKind = "mnemonic" | "register" | "literal" | "label" | "labelReference" | "ignored";

/// A coloured stretch of a line, in UTF-16 units.
export interface Span {
  start: number;
  length: number;
  kind: SpanKind;
}

export interface LabelReference {
  /// As the assembler matches it: lower case.
  name: string;
  line: number;
  start: number;
  length: number;
}

export interface DisassembledWord {
  address: number;
  word: number;
  label: string;
  instruction: string;
}

/// An error of the live check with the columns of the token it points at on its line, in UTF-16
/// units; length 0 for a missing token, at the column where it would stand.
export interface SourceError extends AssemblyError {
  start: number;
  length: number;
}

export interface LiveCheckResult {
  /// The line of the first error, 0 for none.
  errorLine: number;
  /// The status line's text.
  status: string;
  /// The first error, the one Assemble stops at.
  error: AssemblyError | null;
  /// Every error (at most 1000): pass one's in line order, then the labels'; the first is `error`.
  errors: SourceError[];
  wordCount: number;
  words: Uint16Array<ArrayBuffer>;
  labels: Label[];
}

/// The live check of the source pane, on a machine of its own.
export interface LiveCheck extends Handle {
  check(source: string): LiveCheckResult;
  hoverText(line: string, column: number): string;
}

/// How a graded case's run ended; null when the program did not run.
export type CaseOutcome = "halted" | "budget" | "illegal" | "timeout";

export type Visibility = "visible" | "hidden" | "after_due_date" | "after_published";

export interface GradedCase {
  name: string;
  score: number;
  max_score: number;
  /// "error" for a case that was not graded (the machine was too busy to time it).
  status: "passed" | "failed" | "error";
  /// The failed expectations, then each line of the case's feedback after "feedback: ".
  output: string;
  visibility: Visibility;
  outcome: CaseOutcome | null;
  steps: number;
  max_steps?: number;
  /// The case as korin-cli test's text report and the window's Tests tab show it: its line
  /// ("PASS name (2 of 2 points)") and the lines under a failed case.
  text: { line: string; details: string[] };
  /// The failures that compare values, in their order.
  differences: Difference[];
  /// The expected LCD with the differing pixels in red, 256 x 256 RGB, with lcdDiffs.
  lcdDiff?: Uint8Array<ArrayBuffer>;
  /// The LCD the run left beside lcdDiff: 65536 grey levels.
  lcdActual?: Uint8Array<ArrayBuffer>;
}

/// A failed check that compares values ("r2", "pixel 0x0100 (0, 1)"), as its failure line gives
/// them.
export interface Difference {
  what: string;
  expected: string;
  actual: string;
}

/// A case of a test file, read without running it.
export interface TestCaseEntry {
  name: string;
  /// The line of its [[case]] header.
  line: number;
}

/// One source's results, as korin-cli test --report json gives them.
export interface GradeReport {
  source: string;
  score: number;
  max_score: number;
  tests: GradedCase[];
}

export type GradeSource =
  { name: string; source: string } | { name: string; words: ArrayLike<number> };

export interface GradeOptions {
  /// The test file's name in messages; "tests.toml" when left out.
  testFile?: string;
  /// The base of registers in failure lines; "dec" when left out.
  base?: Base;
  /// Gives each case whose LCD or pixels differ an lcdDiff.
  lcdDiffs?: boolean;
}

/// Registers and flags before the first word, as a test file's `given` writes them.
export type Given = Record<string, number | string | boolean>;

/// A register or flag to set before the first word, as Workbench.setInput takes it.
export interface Input {
  name: string;
  value: number;
}

export type GivenResult = { ok: true; inputs: Input[] } | { ok: false; message: string };

/// The module: its classes, functions and constants.
export interface Korin extends SessionApi {
  Workbench: new () => Workbench;
  LiveCheck: new () => LiveCheck;

  grade(
    sources: GradeSource[],
    tests: string,
    images?: Record<string, ArrayLike<number>>,
    options?: GradeOptions,
  ): GradeReport[];
  /// The images a test file names, by the names grade wants them in `images`.
  testImages(tests: string, testFile?: string): string[];
  /// The cases of a test file, in its order; throws as grade does for one that cannot be used.
  testCases(tests: string, testFile: string): TestCaseEntry[];

  classifyLine(line: string): Span[];
  hoverText(line: string, column: number): string;
  mnemonicHelp(token: string): string;
  labelReferences(source: string): LabelReference[];
  parseAddress(text: string): number | null;
  /// Why a name cannot name a label ("'mov' is an instruction", "'r1' is a register name"), or
  /// null when it can.
  labelNameProblem(name: string): string | null;
  disassemble(words: ArrayLike<number>): DisassembledWord[];
  disassemblySource(words: ArrayLike<number>): string;

  /// A source file's bytes as editor text: Windows-1252 unless told otherwise (UTF-8 converted
  /// to what Windows-1252 holds, "?" for the rest, its byte order mark dropped); CR LF, CR and
  /// LF each end a line, as LF.
  sourceFromBytes(bytes: Uint8Array, encoding?: SourceEncoding): string;
  /// What a file's bytes look like beside Windows-1252, as korin-cli notes it: "utf-8" (valid
  /// UTF-8 with a character beyond ASCII, which sourceFromBytes reads with "utf-8"), "utf-16"
  /// (which no frontend reads), or null when they read alike either way.
  encodingHint(bytes: Uint8Array): "utf-8" | "utf-16" | null;
  /// Editor text as the bytes of a source file: Windows-1252, "?" for what it lacks, CR LF.
  sourceToBytes(text: string): Uint8Array<ArrayBuffer>;
  /// Registers and flags before the first word ({ r3: 256, r5: "0x20", c: true }), checked as
  /// korin-cli's --set checks them.
  parseGiven(given: Given | null | undefined): GivenResult;
  /// Why a frontend does not read a file of this type and size, as korin-cli says it ("Not a
  /// regular file", "File too large (the limit is 64 MiB)"); null when it reads it.
  readRefusal(regular: boolean, size: number): string | null;

  /// The engines that run the words, slowest first: "interp", "block", "wasm" (the last
  /// makes WebAssembly of the program's hot blocks as it runs). They differ in speed only.
  engines(): Engine[];
  /// The engine of the Workbenches made from now on and of grade: the fastest to begin with.
  engine(): Engine;
  /// Makes the named engine that of the Workbenches made from now on and of grade; false, and
  /// nothing changes, when the module has no engine of that name.
  setEngine(name: string): boolean;

  /// The words of program memory: 14 pages of 256.
  readonly programWords: number;
}

/// An engine's name, as korin-cli's --engine takes it.
export type Engine = "interp" | "block" | "wasm";

export interface KorinOptions {
  /// Where korin.wasm is, when not beside korin.mjs.
  locateFile?(name: string, directory: string): string;
  /// The bytes of korin.wasm.
  wasmBinary?: ArrayBuffer | Uint8Array;
  /// Makes the instance itself (from a module compiled once, say): instantiates korin.wasm with
  /// `imports` (a WebAssembly.Imports), calls `done` with the WebAssembly.Instance and its
  /// WebAssembly.Module, and returns {}.
  instantiateWasm?(imports: object, done: (instance: object, module: object) => void): object;
}

/// The default export of korin.mjs: each call makes an instance with its own memory.
export type CreateKorin = (options?: KorinOptions) => Promise<Korin>;
