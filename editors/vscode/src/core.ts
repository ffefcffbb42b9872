// The Korin core, compiled to WebAssembly (korin.mjs beside korin.wasm), as the language server
// and the debug adapter use it. Both bundles find the module beside themselves in dist/, so the
// extension needs no native binary. Every call into the module goes through this file.
import * as path from "node:path";
import { pathToFileURL } from "node:url";
import type {
  AssemblyResult,
  Korin,
  Label,
  LiveCheck,
  LiveCheckResult,
  OutputFiles,
  Span,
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

/** Most problems reported for one text: past the first, each is one more assembly. */
const problemLimit = 50;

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
      ? Buffer.from(result.files.progbin).toString("latin1")
      : `${result.line}: ${result.message}`;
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
