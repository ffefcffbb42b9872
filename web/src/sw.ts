// The service worker: after one visit the whole site comes from its cache, so the page loads
// and works with the network off. The build puts the cache name and the files with their
// SHA-256 in front.
//
// A new build installs beside the old one and waits: the open pages keep the version they
// started with until the user takes the new one from the page's update notice
// (update_notice.ts), which asks the waiting worker to take over.

interface WorkerScope {
  KORIN_CACHE: string;
  /// Each file of the site (and "./", the page) with the SHA-256 of its bytes, in hexadecimal.
  KORIN_FILES: Record<string, string>;
  location: Location;
  clients: { claim(): Promise<void> };
  skipWaiting(): Promise<void>;
  addEventListener(type: string, listener: (event: ExtendableFetchEvent) => void): void;
}

interface ExtendableFetchEvent extends Event {
  request: Request;
  data?: unknown;
  waitUntil(work: Promise<unknown>): void;
  respondWith(response: Promise<Response>): void;
}

const sw = self as unknown as WorkerScope;

/// The bytes as the build hashed them.
async function sha256(bytes: ArrayBuffer): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/// A copy of the file with exactly these bytes from a cache of this site: an older version's
/// cache, or the one the page fills on its first visit with what it fetched (korin.ts). Null
/// when none holds them.
async function heldCopy(url: string, hash: string, names: string[]): Promise<Response | null> {
  for (const name of names) {
    const held = await (await caches.open(name)).match(url);
    if (!held?.ok) {
      continue;
    }
    const bytes = await held.arrayBuffer();
    if ((await sha256(bytes)) === hash) {
      const { status, statusText, headers } = held;
      return new Response(bytes, { status, statusText, headers });
    }
  }
  return null;
}

/// The file from the browser's HTTP cache, when the copy there has exactly these bytes: on a
/// first visit it holds what the page loaded a moment ago.
async function httpCachedCopy(url: string, hash: string): Promise<Response | null> {
  try {
    const cached = await fetch(url, { cache: "only-if-cached", mode: "same-origin" });
    if (!cached.ok) {
      return null;
    }
    const bytes = await cached.arrayBuffer();
    if ((await sha256(bytes)) !== hash) {
      return null;
    }
    const { status, statusText, headers } = cached;
    return new Response(bytes, { status, statusText, headers });
  } catch {
    return null;
  }
}

/// Fills this version's cache, checking each copy it takes against the build's SHA-256. What
/// no cache holds comes from the network past the browser's HTTP cache, which behind
/// `Cache-Control: max-age` or old file dates would give the old build.
async function precache(): Promise<void> {
  const cache = await caches.open(sw.KORIN_CACHE);
  const others = (await caches.keys()).filter(
    (name) => name.startsWith("korin-") && name !== sw.KORIN_CACHE,
  );
  await Promise.all(
    Object.entries(sw.KORIN_FILES).map(async ([file, hash]) => {
      const request = new Request(file, { cache: "reload" });
      const response =
        (await heldCopy(request.url, hash, others)) ??
        (await httpCachedCopy(request.url, hash)) ??
        (await fetch(request));
      if (!response.ok) {
        throw new Error(`${file}: ${response.status} ${response.statusText}`);
      }
      await cache.put(request.url, response);
    }),
  );
}

sw.addEventListener("install", (event) => {
  event.waitUntil(precache());
});

sw.addEventListener("message", (event) => {
  if ((event.data as { type?: string } | null)?.type === "korin-update") {
    void sw.skipWaiting();
  }
});

sw.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith("korin-") && name !== sw.KORIN_CACHE)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(() => sw.clients.claim()),
  );
});

sw.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== sw.location.origin) {
    return;
  }
  event.respondWith(
    caches.open(sw.KORIN_CACHE).then(async (cache) => {
      // Every page address of the site is the one page.
      const key = request.mode === "navigate" ? "./" : request;
      const cached = await cache.match(key, { ignoreSearch: true });
      return cached ?? fetch(request);
    }),
  );
});
