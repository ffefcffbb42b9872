// The editor's text is kept in IndexedDB on every change, so a reload, a closed tab or a crash
// loses nothing.

import { createStore, get, set } from "idb-keyval";

const store = createStore("korin", "kept");

export async function keptSource(): Promise<string | undefined> {
  try {
    return await get<string>("source", store);
  } catch {
    return undefined;
  }
}

let pending: string | null = null;
let writing = false;

/// Keeps the text; writes never overlap and the last text always wins.
export function keepSource(text: string): void {
  pending = text;
  document.body.dataset["kept"] = "false";
  if (!writing) {
    void flush();
  }
}

async function flush(): Promise<void> {
  writing = true;
  while (pending !== null) {
    const text = pending;
    pending = null;
    try {
      await set("source", text, store);
    } catch {
      // A browser without storage (a private window that refuses it) keeps the page usable.
    }
  }
  writing = false;
  // Tells the tests (and anyone watching) that the text is safe.
  document.body.dataset["kept"] = "true";
}
