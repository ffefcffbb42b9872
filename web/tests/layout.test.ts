// The layout at the sizes students' screens have: source and registers in one screen, the page
// never wider than the window, the LCD at whole multiples, the source pane's width by its handle
// and the editor's font size, both kept for next time. Sizes are measured in the browser.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { expect, test, typeProgram } from "./fixtures";

/// The 40 lines of the copy example, whose comments reach column 90.
const copy = readFileSync(
  fileURLToPath(new URL("../../examples/copy.txt", import.meta.url)),
  "utf8",
).replace(/\r\n/g, "\n");

/// The place of the source pane (the editor's box, not its text's) or of a display.
async function box(page: Page, name: "Source" | "Registers") {
  const element =
    name === "Source" ? page.locator("#editor") : page.getByRole("textbox", { name, exact: true });
  return (await element.boundingBox())!;
}

/// The source pane's lines as drawn: how many are in sight, and whether any wraps.
async function sourceLines(page: Page) {
  return page.evaluate(() => {
    const scroller = document.querySelector(".cm-scroller")!.getBoundingClientRect();
    const lines = [...document.querySelectorAll<HTMLElement>(".cm-content .cm-line")];
    const height = Math.min(...lines.map((line) => line.getBoundingClientRect().height));
    return {
      inSight: lines.filter((line) => line.getBoundingClientRect().bottom <= scroller.bottom)
        .length,
      wrapped: lines.filter((line) => line.getBoundingClientRect().height > height * 1.5).length,
    };
  });
}

const screens = [
  // A laptop, a desktop, a phone, and the laptop and the desktop at 200 % zoom.
  { name: "1366 x 657", width: 1366, height: 657, zoom: 1, lines: 28, unwrapped: true },
  { name: "1920 x 1080", width: 1920, height: 1080, zoom: 1, lines: 40, unwrapped: true },
  { name: "400 x 800", width: 400, height: 800, zoom: 1, lines: 10, unwrapped: false },
  { name: "1366 x 657 at 200 %", width: 683, height: 328, zoom: 2, lines: 4, unwrapped: false },
  { name: "1920 x 1080 at 200 %", width: 960, height: 540, zoom: 2, lines: 12, unwrapped: false },
];

for (const { name, width, height, zoom, lines, unwrapped } of screens) {
  test.describe(name, () => {
    test.use({ viewport: { width, height }, deviceScaleFactor: zoom });

    test("source, status line and registers in one screen, nothing wider than the window", async ({
      workbench: page,
    }) => {
      await typeProgram(page, copy);
      await page.keyboard.press("Control+Home");
      await page.evaluate(() => scrollTo(0, 0));
      await expect(page.getByLabel("Status line")).toHaveText("40 words, the last at address 39");
      const inView = (place: { x: number; y: number; width: number; height: number }) =>
        place.x >= 0 &&
        place.y >= 0 &&
        place.x + place.width <= width &&
        place.y + place.height <= height;
      expect(inView(await box(page, "Source")), "source").toBe(true);
      expect(inView(await box(page, "Registers")), "registers").toBe(true);
      expect(inView((await page.getByLabel("Status line").boundingBox())!), "status").toBe(true);
      const shown = await sourceLines(page);
      expect(shown.inSight).toBeGreaterThanOrEqual(lines);
      if (unwrapped) {
        expect(shown.wrapped).toBe(0);
      }
      for (const tab of ["Help", "Tests", "Memory", "Program"]) {
        await page.getByRole("tab", { name: tab }).click();
        await expect(page.getByRole("tabpanel")).toBeVisible();
        expect(
          await page.evaluate(() => document.documentElement.scrollWidth),
          `${tab} tab`,
        ).toBeLessThanOrEqual(width);
      }
    });
  });
}

test("the LCD is a whole number of screen pixels a pixel, as large as its room allows", async ({
  browser,
  site,
}) => {
  const cases = [
    { width: 1366, height: 657, zoom: 1, size: 256 },
    { width: 1920, height: 1080, zoom: 1, size: 512 },
    { width: 2560, height: 1440, zoom: 1, size: 768 },
    { width: 683, height: 328, zoom: 2, size: 256 },
    { width: 960, height: 540, zoom: 2, size: 256 },
    { width: 2200, height: 1200, zoom: 1.5, size: 256 * (4 / 1.5) },
    // No room for 2 screen pixels a pixel at 150 %: 256 CSS pixels, not crisp.
    { width: 1280, height: 720, zoom: 1.5, size: 256 },
    { width: 400, height: 800, zoom: 1, size: 256 },
    // Narrower than the LCD: the width there is, smoothed.
    { width: 250, height: 600, zoom: 1, size: 232 },
  ];
  for (const { width, height, zoom, size } of cases) {
    const context = await browser.newContext({
      viewport: { width, height },
      deviceScaleFactor: zoom,
    });
    const page = await context.newPage();
    await page.goto(site);
    await expect(page.locator("body[data-ready]")).toBeAttached();
    const lcd = await page.getByRole("img", { name: "LCD" }).evaluate((canvas) => ({
      width: canvas.getBoundingClientRect().width - 2,
      height: canvas.getBoundingClientRect().height - 2,
      rendering: getComputedStyle(canvas).imageRendering,
      pageWidth: document.documentElement.scrollWidth,
    }));
    const label = `${width} x ${height} at ${zoom * 100} %`;
    expect(lcd.width, label).toBeCloseTo(size, 1);
    expect(lcd.height, label).toBeCloseTo(size, 1);
    expect(lcd.rendering, label).toBe(size < 256 ? "auto" : "pixelated");
    if (size > 256) {
      expect(Number.isInteger(Math.round(size * zoom * 1000) / 256000), label).toBe(true);
    }
    expect(lcd.pageWidth, label).toBeLessThanOrEqual(width);
    await context.close();
  }
});

test("the source pane's handle widens it by mouse and keys, and the width is kept", async ({
  workbench: page,
}) => {
  await page.setViewportSize({ width: 1600, height: 900 });
  const handle = page.getByRole("separator", { name: "Width of the source pane" });
  const width = async () => (await box(page, "Source")).width;
  const start = await width();
  expect(start).toBeGreaterThan(500);

  const at = (await handle.boundingBox())!;
  await page.mouse.move(at.x + at.width / 2, at.y + 100);
  await page.mouse.down();
  await page.mouse.move(at.x + at.width / 2 - 120, at.y + 100, { steps: 4 });
  await page.mouse.up();
  expect(await width()).toBeCloseTo(start - 120, 0);
  await expect(handle).toBeFocused();

  const keys = [
    { key: "ArrowRight", by: 16 },
    { key: "Shift+ArrowLeft", by: -64 },
    { key: "ArrowLeft", by: -16 },
  ];
  let now = await width();
  for (const { key, by } of keys) {
    await page.keyboard.press(key);
    expect(await width(), key).toBeCloseTo(now + by, 0);
    now += by;
  }
  await expect(handle).toHaveAttribute("aria-valuenow", String(Math.round(now)));
  await page.keyboard.press("Home");
  await expect(handle).toHaveAttribute("aria-valuenow", "320");
  await page.keyboard.press("End");
  const most = Number(await handle.getAttribute("aria-valuemax"));
  await expect(handle).toHaveAttribute("aria-valuenow", String(most));
  // The registers and the LCD stay beside the widest source.
  const registers = await box(page, "Registers");
  const lcd = (await page.getByRole("img", { name: "LCD" }).boundingBox())!;
  expect(lcd.x + lcd.width).toBeLessThanOrEqual(1600);
  expect(registers.y).toBeLessThan(200);
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowRight");

  await page.reload();
  await expect(page.locator("body[data-ready]")).toBeAttached();
  expect(await width()).toBeCloseTo(320 + 16, 0);
  // A double click goes back to the width of the examples' lines.
  await handle.dblclick();
  expect(await width()).toBeCloseTo(start, 0);
  // One column: the source takes the width, the handle goes.
  await page.setViewportSize({ width: 400, height: 800 });
  await expect(handle).toBeHidden();
  expect(await width()).toBeGreaterThan(360);
});

test("the editor's font size is chosen and kept; the source pane's width follows it", async ({
  workbench: page,
}) => {
  await page.setViewportSize({ width: 1920, height: 1080 });
  await typeProgram(page, copy);
  const font = page.getByRole("combobox", { name: "Font size" });
  await expect(font).toHaveValue("13");
  const measure = () =>
    page.evaluate(() => ({
      size: getComputedStyle(document.querySelector(".cm-content")!).fontSize,
      line: document.querySelector(".cm-line")!.getBoundingClientRect().height,
    }));
  const before = await measure();
  const width = (await box(page, "Source")).width;
  expect(before.size).toBe("13px");
  await font.selectOption("16");
  await expect.poll(async () => (await measure()).size).toBe("16px");
  expect((await measure()).line).toBeGreaterThan(before.line);
  // Unless the student gave it a width, the pane is as wide as the examples' lines.
  await expect.poll(async () => (await box(page, "Source")).width).toBeGreaterThan(width);
  expect((await sourceLines(page)).wrapped).toBe(0);

  await page.reload();
  await expect(page.locator("body[data-ready]")).toBeAttached();
  await expect(font).toHaveValue("16");
  expect((await measure()).size).toBe("16px");
});
