// A static server for the built site, for the tests, the benchmark and the screenshots: any
// static host serves the site the same way.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize } from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

/// Serves `root` on a free port of 127.0.0.1; resolves with the server and its address. Like
/// Python's http.server it sends Last-Modified and answers If-Modified-Since, so the browser's
/// cache works as with a real host. The server counts the bytes of the bodies it sends.
export function serve(root) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(root, path.endsWith("/") ? join(path, "index.html") : path);
    try {
      const modified = new Date(Math.floor((await stat(file)).mtimeMs / 1000) * 1000);
      const since = request.headers["if-modified-since"];
      if (since && new Date(since) >= modified) {
        response.writeHead(304).end();
        return;
      }
      const body = await readFile(file);
      response.writeHead(200, {
        "content-type": types[extname(file)] ?? "text/plain",
        "last-modified": modified.toUTCString(),
      });
      response.end(body);
      server.bytesSent += body.length;
    } catch {
      response.writeHead(404).end();
    }
  });
  server.bytesSent = 0;
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}
