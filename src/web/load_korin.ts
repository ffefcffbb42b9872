// Loads the module for a frontend, which says where korin.mjs lies (korin.wasm beside it).

import type { CreateKorin, Korin, KorinOptions } from "./korin";

/// An instance of the module at `url`, with its own memory.
export async function loadKorin(url: string, options?: KorinOptions): Promise<Korin> {
  const module = (await import(url)) as { default: CreateKorin };
  return module.default(options);
}
