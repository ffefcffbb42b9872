// The Korin core, compiled to WebAssembly (korin.mjs beside korin.wasm), as the language server
// and the debug adapter use it. Both bundles find the module beside themselves in dist/, so the
// extension needs no native binary. Every call into the module goes through this file. In VS Code
// for the Web the language server gets the module from browserServer.ts instead, so node's
// modules are loaded only when the module is loaded from the file beside the bundle.
import type {
  AssemblyResult,
  GradeReport,
  Korin,
  Label,
  LiveCheck,
  LiveCheckResult,
  OutputFiles,
  Span,
  TestCaseEntry,
} from "../../../src/web/korin";
import { loadKorin } from "../../../src/web/load_korin";

let loading: Promise<Korin> | undefined;
let loaded: Korin | undefined;

/** The words of program memory, from the module once it has loaded. */
export let programWords = 0;

/** The module, loaded once a process: the adapter waits for it before it takes requests. */
export function loadModule(): Promise<Korin> {
  loading ??= (async () => {
    const path = await import("node:path");
    const { pathToFileURL } = await import("node:url");
    const korin = await loadKorin(pathToFileURL(path.join(__dirname, "korin.mjs")).href);
    loaded = korin;
    programWords = korin.programWords;
    return korin;
  })();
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

  /** Why a name cannot name a label, or null: the assembler's rule. */
  labelNameProblem(name: string): string | null {
    return this.korin.labelNameProblem(name);
  }

  /** The forms of a mnemonic and what it does. */
  mnemonicHelp(mnemonic: string): string {
    return this.korin.hoverText(` ${mnemonic}`, 1);
  }

  /** The labels of the text's assembly, with their addresses. */
  labels(text: string): Label[] {
    return this.check(text).labels;
  }

  /** What a text assembles to, for comparing two texts: the words with their lines, or the error. */
  assembledAs(text: string): string {
    const result = this.assemble(text);
    return result.ok
      ? new TextDecoder("latin1").decode(result.files.progbin)
      : `${result.line}: ${result.message}`;
  }

  /** A source file's bytes as its text, as the window reads them. */
  decode(bytes: Uint8Array): string {
    return this.korin.sourceFromBytes(bytes);
  }

  /** A test file's cases, as korin-cli test reads them; throws its message for a bad file. */
  testCases(tests: string, testFile: string): TestCaseEntry[] {
    return this.korin.testCases(tests, testFile);
  }

  /** The images a test file names, relative to the folder of testFile. */
  testImages(tests: string, testFile: string): string[] {
    return this.korin.testImages(tests, testFile);
  }

  /** Grades a program as korin-cli test does, each failed LCD case with its pictures. */
  grade(
    name: string,
    source: string,
    tests: string,
    testFile: string,
    images: Record<string, Uint8Array>,
  ): GradeReport[] {
    return this.korin.grade([{ name, source }], tests, images, { testFile, lcdDiffs: true });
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
