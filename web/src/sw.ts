// The service worker: after one visit the whole site comes from its cache, so the page loads
// and works with the network off. The build puts the cache name and the file list in front.

interface WorkerScope {
  KORIN_CACHE: string;
  KORIN_FILES: string[];
  location: Location;
  clients: { claim(): Promise<void> };
  skipWaiting(): Promise<void>;
  addEventListener(type: string, listener: (event: ExtendableFetchEvent) => void): void;
}

interface ExtendableFetchEvent extends Event {
  request: Request;
  waitUntil(work: Promise<unknown>): void;
  respondWith(response: Promise<Response>): void;
}

const sw = self as unknown as WorkerScope;

sw.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(sw.KORIN_CACHE)
      .then((cache) => cache.addAll(sw.KORIN_FILES))
      .then(() => sw.skipWaiting()),
  );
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
