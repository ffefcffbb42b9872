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
/// cache works as with a real host; like nginx's gzip_static and brotli_static it sends FILE.br
/// or FILE.gz for FILE when the browser takes that encoding. `cacheControl`, when given, is sent
/// as the Cache-Control of every answer. The server counts the bytes of the bodies it sends and
/// keeps the path of every request it answered with a body.
export function serve(root, { cacheControl } = {}) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(root, path.endsWith("/") ? join(path, "index.html") : path);
    try {
      const modified = new Date(Math.floor((await stat(file)).mtimeMs / 1000) * 1000);
      const headers = {
        "content-type": types[extname(file)] ?? "text/plain",
        "last-modified": modified.toUTCString(),
        vary: "Accept-Encoding",
        ...(cacheControl ? { "cache-control": cacheControl } : {}),
      };
      const since = request.headers["if-modified-since"];
      if (since && new Date(since) >= modified) {
        response.writeHead(304, headers).end();
        return;
      }
      const accepted = String(request.headers["accept-encoding"] ?? "");
      let body = null;
      for (const [encoding, suffix] of [
        ["br", ".br"],
        ["gzip", ".gz"],
      ]) {
        if (new RegExp(`\\b${encoding}\\b`).test(accepted)) {
          body = await readFile(file + suffix).catch(() => null);
          if (body) {
            headers["content-encoding"] = encoding;
            break;
          }
        }
      }
      body ??= await readFile(file);
      response.writeHead(200, headers);
      response.end(body);
      server.bytesSent += body.length;
      server.requests.push(path);
    } catch {
      response.writeHead(404).end();
    }
  });
  server.bytesSent = 0;
  server.requests = [];
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}
