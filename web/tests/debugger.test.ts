// The debugger: breakpoints, Step Back, Run Back, To Cursor, the timeline and the LCD readout.
import { expect, line, selectedText, test, typeProgram } from "./fixtures";

// Paints the pixels 0, 1, 2, ... with their own address, forever.
const painter = [
  "        mov r1 #0",
  "loop    str r1 r1",
  "        add r1 r1 #1",
  "        b loop",
].join("\n");

test("a breakpoint set in the margin stops Run before its line", async ({ workbench: page }) => {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  // The breakpoint margin of line 3, and of the empty line 5, whose mark is hollow.
  await page.getByRole("textbox", { name: "Source" }).press("Control+End");
  await page.keyboard.insertText("\n");
  const margin = page.locator(".cm-breakpoints .cm-gutterElement");
  await margin.nth(2).click();
  await margin.nth(4).click();
  await expect(page.locator(".cm-breakpoint")).toHaveCount(2);
  await page.keyboard.press("F3");
  await expect(page.locator(".cm-breakpoint.hollow")).toHaveCount(1);
  await expect(margin.nth(4).locator(".hollow")).toHaveCount(1);
  for (const r1 of ["R1  0", "R1  1", "R1  2"]) {
    await page.getByRole("button", { name: "Run", exact: true }).click();
    await expect(line(page, "Registers", 1)).toHaveText(r1);
    await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
    expect(await selectedText(page)).toBe("        add r1 r1 #1");
  }
  // F9 on the caret's line clears it again; the next run goes on until Stop.
  await page.getByRole("textbox", { name: "Source" }).click();
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("F9");
  await expect(page.locator(".cm-breakpoint")).toHaveCount(1);
  await page.keyboard.press("Control+Shift+F9");
  await expect(page.locator(".cm-breakpoint")).toHaveCount(0);
});

test("Step Back, Run Back and To Cursor travel through the run", async ({ workbench: page }) => {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  for (let n = 0; n < 7; ++n) {
    await page.keyboard.press("F7");
  }
  await expect(page.getByText("step 7 of 7")).toBeVisible();
  await expect(line(page, "Registers", 1)).toHaveText("R1  2");
  await page.keyboard.press("F8");
  await expect(page.getByText("step 6 of 7")).toBeVisible();
  await expect(line(page, "Registers", 1)).toHaveText("R1  2");
  await page.keyboard.press("F8");
  await expect(line(page, "Registers", 1)).toHaveText("R1  1");
  // A changed register is tinted.
  await expect(page.getByRole("textbox", { name: "Registers" }).locator(".changed")).toHaveText([
    "R1  1",
    "PC  2",
  ]);
  await page.keyboard.press("Shift+F8");
  await expect(page.getByText("step 0 of 7")).toBeVisible();

  // To Cursor runs to the caret's line.
  await page.getByRole("textbox", { name: "Source" }).click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Control+F10");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  // Run was enabled before the keys too: the line is selected when the run's view arrives.
  await expect.poll(() => selectedText(page)).toBe("        b loop");
});

test("a click on an LCD pixel goes back to the store that painted it", async ({
  workbench: page,
}) => {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  await page.keyboard.press("F5");
  await page.waitForTimeout(200);
  await page.keyboard.press("F5");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  const lcd = page.getByRole("img", { name: "LCD" });
  // Pixel (5, 0): address 5, stored with 5 by line 2. Positions count from inside the border.
  const scale = (await lcd.evaluate((canvas: HTMLCanvasElement) => canvas.clientWidth)) / 256;
  const position = { x: 5.5 * scale, y: 0.5 * scale };
  await lcd.hover({ position });
  await expect(page.getByLabel("Pixel readout")).toHaveText(
    /^x 5 y 0 @5 = 5\s+grey 5, stored at step \d+ by line 2$/,
  );
  await lcd.click({ position });
  await expect.poll(() => selectedText(page)).toBe("loop    str r1 r1");
  await expect(line(page, "Registers", 1)).toHaveText("R1  5");
  await expect(page.getByRole("textbox", { name: "Registers" })).toContainText("PC  1");
});

test("Stop answers at every speed, and a slow run shows every word", async ({
  workbench: page,
}) => {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  await page.getByLabel("Speed").selectOption("10");
  await page.keyboard.press("F5");
  await expect(page.getByRole("textbox", { name: "Registers" })).toContainText("R1  1");
  await page.keyboard.press("F5");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
});
