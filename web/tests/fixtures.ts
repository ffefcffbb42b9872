// The site served once per test worker, and a page of it ready to use.
import { test as base, expect, type Download, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { serve } from "../serve.mjs";

export const siteDir = resolve(process.env["KORIN_WEB_DIR"] ?? "../build/web");

export const test = base.extend<{ workbench: Page }, { site: string }>({
  site: [
    async ({}, use) => {
      const { server, url } = await serve(siteDir);
      await use(url);
      server.close();
    },
    { scope: "worker" },
  ],
  workbench: async ({ page, site }, use) => {
    await page.goto(site);
    await expect(page.locator("body[data-ready]")).toBeAttached();
    await use(page);
  },
});

export { expect };

/// Paints the pixels 0, 1, 2, ... with their own address, forever.
export const painter = [
  "        mov r1 #0",
  "loop    str r1 r1",
  "        add r1 r1 #1",
  "        b loop",
].join("\n");

/// Types a program into the editor in place of its text.
export async function typeProgram(page: Page, text: string): Promise<void> {
  const source = page.getByRole("textbox", { name: "Source" });
  await source.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Delete");
  await page.keyboard.insertText(text);
}

/// Line `index` of a display, to wait for its text.
export function line(page: Page, name: string, index: number) {
  return page.getByRole("textbox", { name, exact: true }).locator("div").nth(index);
}

/// The lines of a display, as a screen reader reads them.
export async function lines(page: Page, name: string): Promise<string[]> {
  const box = page.getByRole("textbox", { name, exact: true });
  return box.locator("div").allTextContents();
}

/// The text the editor has selected (the line the page selects after a stop).
export async function selectedText(page: Page): Promise<string> {
  return page.evaluate(() => {
    const view = (window as unknown as { korinEditor: import("@codemirror/view").EditorView })
      .korinEditor;
    const { from, to } = view.state.selection.main;
    return view.state.sliceDoc(from, to);
  });
}

/// Clicks a button that opens a file chooser and chooses a text file with these contents, in
/// UTF-8 unless told otherwise.
export async function chooseFile(
  page: Page,
  button: string,
  name: string,
  text: string,
  encoding: BufferEncoding = "utf8",
) {
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: button }).click();
  await (
    await chooser
  ).setFiles({
    name,
    mimeType: "text/plain",
    buffer: Buffer.from(text, encoding),
  });
}

/// The files of the next `count` downloads that `click` starts, by their names.
export async function downloads(page: Page, count: number, click: () => Promise<void>) {
  const got: Download[] = [];
  const all = new Promise<void>((done) => {
    const listener = (download: Download) => {
      got.push(download);
      if (got.length === count) {
        page.off("download", listener);
        done();
      }
    };
    page.on("download", listener);
  });
  await click();
  await all;
  return Promise.all(
    got.map(async (download) => ({
      name: download.suggestedFilename(),
      bytes: readFileSync(await download.path()),
    })),
  );
}
