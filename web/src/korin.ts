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

// ---- loading: korin.mjs and korin.wasm are fetched once, by the page ----
//
// The page fetches both files and compiles the module; its worker gets the script and the
// compiled module from the page (shareKorin) instead of fetching them again; and on a first
// visit the page leaves its copies in a cache where the service worker's install finds them
// (sw.ts takes a held copy whose SHA-256 is the build's), so they cross the network once.

/// The module's script and its compiled WebAssembly, as the page hands them to its worker.
interface CoreFiles {
  script: Blob;
  module: WebAssembly.Module;
}

/// The cache the page fills on its first visit, for the service worker's install.
const kFetchedCache = "korin-fetched";

const workerScope = (globalThis as { WorkerGlobalScope?: new () => unknown }).WorkerGlobalScope;
const inWorker = workerScope !== undefined && globalThis instanceof workerScope;

/// In the worker: the files from the page. The listener comes before the worker's own, so the
/// worker never sees this message.
const fromPage: Promise<CoreFiles> | null = inWorker
  ? new Promise((resolve, reject) => {
      const listener = (event: MessageEvent) => {
        const data = event.data as { korinCore?: CoreFiles | { error: string } } | null;
        if (!data || typeof data !== "object" || !("korinCore" in data)) {
          return;
        }
        event.stopImmediatePropagation();
        globalThis.removeEventListener("message", listener);
        const core = data.korinCore!;
        if ("error" in core) {
          reject(new Error(core.error));
        } else {
          resolve(core);
        }
      };
      globalThis.addEventListener("message", listener);
    })
  : null;

let fetched: Promise<CoreFiles> | null = null;

/// In the page: both files from the network (or the service worker), fetched once.
function fetchCore(): Promise<CoreFiles> {
  fetched ??= (async () => {
    const [script, wasm] = await Promise.all(
      ["./korin.mjs", "./korin.wasm"].map(async (name) => {
        const response = await fetch(new URL(name, import.meta.url));
        if (!response.ok) {
          throw new Error(`${name}: ${response.status} ${response.statusText}`);
        }
        return response;
      }),
    );
    const kept = keepForServiceWorker([script!.clone(), wasm!.clone()]);
    const streaming = wasm!.headers.get("content-type") === "application/wasm";
    const [scriptBlob, module] = await Promise.all([
      script!.blob(),
      streaming
        ? WebAssembly.compileStreaming(wasm!)
        : wasm!.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)),
    ]);
    await kept;
    return { script: new Blob([scriptBlob], { type: "text/javascript" }), module };
  })();
  return fetched;
}

/// On a visit that no service worker serves yet, the fetched files go into a cache for the
/// service worker that the page registers once it is ready.
async function keepForServiceWorker(responses: Response[]): Promise<void> {
  if (!("caches" in globalThis) || !("serviceWorker" in navigator)) {
    return;
  }
  if (navigator.serviceWorker.controller) {
    return;
  }
  try {
    const cache = await caches.open(kFetchedCache);
    await Promise.all(responses.map((response) => cache.put(response.url, response)));
  } catch {
    // Without storage the service worker fetches them itself.
  }
}

/// Hands the module to a worker of the page that calls loadKorin, so that it fetches nothing.
export function shareKorin(worker: Worker): void {
  fetchCore().then(
    (korinCore) => worker.postMessage({ korinCore }),
    (error: unknown) => worker.postMessage({ korinCore: { error: String(error) } }),
  );
}

export async function loadKorin(): Promise<Korin> {
  const core = await (fromPage ?? fetchCore());
  const url = URL.createObjectURL(core.script);
  try {
    const factory = (await import(/* @vite-ignore */ url)) as {
      default: (options: object) => Promise<Korin>;
    };
    return await new Promise<Korin>((resolve, reject) => {
      factory
        .default({
          // The script runs from a blob: address, which cannot be the base of its file names.
          locateFile: (file: string) => new URL(file, location.href).href,
          // The module compiled once; each thread makes its own instance of it.
          instantiateWasm(
            imports: WebAssembly.Imports,
            done: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
          ) {
            WebAssembly.instantiate(core.module, imports).then(
              (instance) => done(instance, core.module),
              reject,
            );
            return {};
          },
        })
        .then(resolve, reject);
    });
  } finally {
    URL.revokeObjectURL(url);
  }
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
