// The editor's text is kept in IndexedDB on every change, so a reload, a closed tab or a crash
// loses nothing. A write the browser refuses (its storage full, or refused) is tried again until
// it goes through, and the page is told meanwhile that the work is not kept.

import { createStore, get, set } from "idb-keyval";

const store = createStore("korin", "kept");

/// How long a refused write waits before it is tried again.
const kRetryMs = 3000;

/// The kept text, undefined when none is kept, null when what is kept is no text (written by
/// something else, or damaged), which the page treats as nothing kept.
export async function keptSource(): Promise<string | null | undefined> {
  try {
    const kept: unknown = await get("source", store);
    if (kept === undefined || typeof kept === "string") {
      return kept;
    }
    return null;
  } catch {
    return undefined;
  }
}

let pending: string | null = null;
let writing = false;
/// Whether this tab keeps the text: of the page's tabs, one does, so two never overwrite each
/// other's work.
let keeper = false;
const kKeeperLock = "korin-kept-source";

/// Makes this tab the one that keeps the text when no other tab is; true when it is. Otherwise
/// `claimed` is called once the tab that keeps it is gone and this one keeps it from then on.
export function claimKeeping(claimed: () => void): Promise<boolean> {
  // A lock is held until its callback's promise settles: these never do.
  const hold = () => new Promise<never>(() => {});
  return new Promise((resolve) => {
    void navigator.locks.request(kKeeperLock, { ifAvailable: true }, (lock) => {
      resolve(lock !== null);
      if (lock) {
        keeper = true;
        return hold();
      }
      void navigator.locks.request(kKeeperLock, () => {
        keeper = true;
        claimed();
        return hold();
      });
      return undefined;
    });
  });
}
let failed = false;
let keptChanged: (kept: boolean) => void = () => {};

/// Calls `changed` with false when a write is refused and with true once the text is kept again.
export function watchKept(changed: (kept: boolean) => void): void {
  keptChanged = changed;
}

/// Keeps the text; writes never overlap and the last text always wins.
export function keepSource(text: string): void {
  pending = text;
  if (!keeper) {
    return;
  }
  if (!failed) {
    document.body.dataset["kept"] = "false";
  }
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
      // Tried again after a while, with the latest text by then.
      pending ??= text;
      if (!failed) {
        failed = true;
        document.body.dataset["kept"] = "failed";
        keptChanged(false);
      }
      await new Promise((resolve) => setTimeout(resolve, kRetryMs));
    }
  }
  writing = false;
  if (failed) {
    failed = false;
    keptChanged(true);
  }
  // Tells the tests (and anyone watching) that the text is safe.
  document.body.dataset["kept"] = "true";
}
