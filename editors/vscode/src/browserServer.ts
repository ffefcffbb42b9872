// The Korin language server in a web worker, for VS Code for the Web: the same server as
// server.ts (languageServer.ts), on the core that the extension reads from its package and posts
// here first (browserExtension.ts). "Korin: Assemble" hands the files to the extension, which
// writes them beside the source through the editor's file system.
import {
  BrowserMessageReader,
  BrowserMessageWriter,
  createConnection,
} from "vscode-languageserver/browser";
import type { OutputFiles } from "../../../src/web/korin";
import { loadKorin } from "../../../src/web/load_korin";
import { SourceCore } from "./core";
import { listen } from "./languageServer";

/** What the extension posts before anything else: korin.mjs and korin.wasm. */
export interface CoreFiles {
  script: string;
  wasm: Uint8Array;
}

/** The files of an assembly as the extension writes them, each a list of bytes. */
export type WriteFilesParams = { uri: string; files: Record<keyof OutputFiles, number[]> };

// The worker's own scope, which posts and hears messages as a Worker object does.
const scope = self as unknown as Worker;

/** The core from the extension's first message, which the connection never sees. */
const core = new Promise<SourceCore>((resolve, reject) => {
  const listener = (event: MessageEvent) => {
    const data = event.data as { korinCore?: CoreFiles } | null;
    if (!data || typeof data !== "object" || !data.korinCore) {
      return;
    }
    event.stopImmediatePropagation();
    scope.removeEventListener("message", listener);
    loadCore(data.korinCore).then(resolve, reject);
  };
  scope.addEventListener("message", listener);
});

async function loadCore({ script, wasm }: CoreFiles): Promise<SourceCore> {
  const url = URL.createObjectURL(new Blob([script], { type: "text/javascript" }));
  let failed: (error: unknown) => void = () => {};
  const instantiateFailed = new Promise<never>((_, reject) => (failed = reject));
  try {
    const korin = await Promise.race([
      loadKorin(url, {
        // The script runs from a blob: address; it fetches nothing, being given the module.
        locateFile: (file) => file,
        instantiateWasm(imports, done) {
          WebAssembly.instantiate(
            wasm as Uint8Array<ArrayBuffer>,
            imports as WebAssembly.Imports,
          ).then(({ instance, module }) => done(instance, module), failed);
          return {};
        },
      }),
      instantiateFailed,
    ]);
    return new SourceCore(korin);
  } finally {
    URL.revokeObjectURL(url);
  }
}

const connection = createConnection(
  new BrowserMessageReader(scope),
  new BrowserMessageWriter(scope),
);
listen(connection, core, {
  refused: (uri) => (uri.startsWith("untitled:") ? "Save the source as a file first" : undefined),
  write: async (files, uri) => {
    const params: WriteFilesParams = {
      uri,
      files: {
        progH: Array.from(files.progH),
        progL: Array.from(files.progL),
        progbin: Array.from(files.progbin),
      },
    };
    await connection.sendRequest("korin/writeFiles", params);
  },
});
