// The site as people host it: a first visit fetches every file once, compressed where the host
// serves the precompressed copies, and a new build behind a server that lets browsers keep files
// for ten minutes waits behind a notice until Reload brings it.
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { serve } from "../serve.mjs";
import { expect, siteDir, test, typeProgram } from "./fixtures";

/// Builds the site into `out` as `make web` does, with the module of the site under test.
async function build(out: string, version: string): Promise<void> {
  await promisify(execFile)(process.execPath, [
    fileURLToPath(new URL("../build.mjs", import.meta.url)),
    "--out",
    out,
    "--wasm",
    siteDir,
    "--version",
    version,
  ]);
}

/// Waits until the service worker serves the page.
async function controlled(page: import("@playwright/test").Page): Promise<void> {
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((done) =>
        navigator.serviceWorker.addEventListener("controllerchange", done, { once: true }),
      );
    }
  });
}

for (const cacheControl of [undefined, "no-store"]) {
  test(`a first visit fetches the module once, brotli-compressed (Cache-Control: ${cacheControl ?? "none"})`, async ({
    browser,
  }) => {
    const { server, url } = await serve(siteDir, cacheControl ? { cacheControl } : {});
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const encodings = new Map<string, string | undefined>();
      page.on("response", (response) =>
        encodings.set(new URL(response.url()).pathname, response.headers()["content-encoding"]),
      );
      await page.goto(url);
      await expect(page.locator("body[data-ready]")).toBeAttached();
      await controlled(page);
      // The page, its worker and the service worker's cache share one copy of the module.
      for (const file of ["/korin.mjs", "/korin.wasm"]) {
        expect(server.requests.filter((path) => path === file)).toHaveLength(1);
      }
      if (!cacheControl) {
        // What the page loaded, the service worker takes from the browser's cache.
        expect(server.requests.filter((path, at) => server.requests.indexOf(path) !== at)).toEqual(
          [],
        );
      }
      expect(encodings.get("/korin.wasm")).toBe("br");
      expect(encodings.get("/app.js")).toBe("br");
      // The module the worker got from the page runs: a program assembles and steps.
      await typeProgram(page, "        mov r1 #7");
      await page.keyboard.press("F3");
      await page.keyboard.press("F7");
      await expect(page.getByRole("textbox", { name: "Registers" })).toContainText("R1  7");
    } finally {
      await context.close();
      server.close();
    }
  });
}

test("a new build waits behind a notice, and Reload brings it with the text kept", async ({
  browser,
}) => {
  test.setTimeout(60_000);
  const dir = await mkdtemp(join(tmpdir(), "korin-update-"));
  const { server, url } = await serve(dir, { cacheControl: "max-age=600" });
  const context = await browser.newContext();
  try {
    await build(dir, "1.0.0-first");
    const page = await context.newPage();
    await page.goto(url);
    await expect(page.locator("body[data-ready]")).toBeAttached();
    await controlled(page);
    await expect(page.locator("html")).toHaveAttribute("data-version", "1.0.0-first");
    const notice = page.getByRole("status").filter({ hasText: "A new version" });
    await expect(notice).toBeHidden();
    await typeProgram(page, "        mov r2 #5");
    await expect(page.locator("body[data-kept=true]")).toBeAttached();

    // The host gets a new build; the browser may keep the old files for ten minutes.
    await build(dir, "1.0.0-second");
    await page.reload();
    await expect(page.locator("body[data-ready]")).toBeAttached();
    // The old version still runs the page until the user takes the new one.
    await expect(page.locator("html")).toHaveAttribute("data-version", "1.0.0-first");
    await expect(notice).toBeVisible({ timeout: 15_000 });

    await notice.getByRole("button", { name: "Reload" }).click();
    await expect(page.locator("html")).toHaveAttribute("data-version", "1.0.0-second", {
      timeout: 15_000,
    });
    await expect(page.locator("body[data-ready]")).toBeAttached();
    await expect(notice).toBeHidden();
    await expect(page.getByRole("textbox", { name: "Source" })).toHaveText("        mov r2 #5");
    // Every file of the new build comes from its own cache, the page and the module too.
    const version = await page.evaluate(async () => (await fetch("version.txt")).text());
    expect(version).toBe("1.0.0-second\n");
  } finally {
    await context.close();
    server.close();
    await rm(dir, { recursive: true, force: true });
  }
});
