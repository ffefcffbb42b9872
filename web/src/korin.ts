// The page's and the worker's copy of the WebAssembly core (korin.mjs and korin.wasm beside the
// page), typed by src/web/korin.d.ts.

import type { Korin } from "../../src/web/korin";
import { loadKorin as loadFrom } from "../../src/web/load_korin";
import type { EditorCore } from "./editor";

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

/// An instance of the module from the files the page fetched or handed over.
async function instantiate(core: CoreFiles): Promise<Korin> {
  // The script runs from a blob: address (the page's Content-Security-Policy allows blob:
  // scripts for it), which cannot be the base of its file names.
  const url = URL.createObjectURL(core.script);
  let failed: (error: unknown) => void = () => {};
  const instantiateFailed = new Promise<never>((_, reject) => (failed = reject));
  try {
    return await Promise.race([
      loadFrom(url, {
        locateFile: (file) => new URL(file, location.href).href,
        // The module compiled once; each thread makes its own instance of it.
        instantiateWasm(imports, done) {
          WebAssembly.instantiate(core.module, imports as WebAssembly.Imports).then(
            (instance) => done(instance, core.module),
            failed,
          );
          return {};
        },
      }),
      instantiateFailed,
    ]);
  } finally {
    URL.revokeObjectURL(url);
  }
}

let loading: Promise<Korin> | undefined;
let loaded: Korin | undefined;

/// This thread's instance of the module, loaded on the first call.
export function loadKorin(): Promise<Korin> {
  loading ??= (fromPage ?? fetchCore()).then(instantiate).then((korin) => {
    loaded = korin;
    return korin;
  });
  return loading;
}

/// The instance once loadKorin has given it: for what runs on the user's actions, which the
/// page takes only after the module has loaded.
export function loadedKorin(): Korin {
  if (!loaded) {
    throw new Error("The Korin core has not loaded yet");
  }
  return loaded;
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
        errors: found.errors,
      };
    },
  };
}
