// The page's and the worker's copy of the WebAssembly core (korin.mjs and korin.wasm beside the
// page), typed by src/web/korin.d.ts. The module stays a file of its own beside korin.wasm,
// which it finds from its own address.

import type { Korin } from "../../src/web/korin";
import { loadKorin as loadFrom } from "../../src/web/load_korin";
import type { EditorCore } from "./editor";

let loading: Promise<Korin> | undefined;
let loaded: Korin | undefined;

/// This thread's instance of the module, loaded on the first call.
export function loadKorin(): Promise<Korin> {
  loading ??= loadFrom(new URL("./korin.mjs", import.meta.url).href).then((korin) => {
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
