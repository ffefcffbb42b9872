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
  // The assembly selects the line of PC when its view arrives: a key pressed before that would
  // move a caret that the selection then replaces, and the new line would take line 1's place.
  await expect.poll(() => selectedText(page)).toBe("        mov r1 #0");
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
  // Each stop is waited for by what only it shows, the step it reached: R1 and the Run button
  // read the same before the first run as after it.
  for (const { r1, step } of [
    { r1: "R1  0", step: 2 },
    { r1: "R1  1", step: 5 },
    { r1: "R1  2", step: 8 },
  ]) {
    await page.getByRole("button", { name: "Run", exact: true }).click();
    await expect(page.locator("#timelineCaption")).toHaveText(`step ${step} of ${step}`);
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
  await expect.poll(() => selectedText(page)).toBe("        b loop");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  await expect(page.getByText("step 3 of 7")).toBeVisible();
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

test("Run Back over a long run shows how far it searched, and Stop ends it there", async ({
  workbench: page,
}) => {
  test.setTimeout(60_000);
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  await page.keyboard.press("F5");
  await page.waitForTimeout(3000);
  await page.keyboard.press("F5");
  const caption = page.locator("#timelineCaption");
  await expect(caption).toHaveText(/^step (\d+) of \1$/);
  const steps = Number(/^step (\d+)/.exec((await caption.textContent()) ?? "")?.[1]);

  await page.keyboard.press("Shift+F8");
  // While it goes back, the controls are a run's: Stop, and nothing else that moves the machine.
  await expect(page.getByRole("button", { name: "Stop", exact: true })).toBeEnabled();
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeDisabled();
  await expect(page.getByRole("button", { name: "Run Back", exact: true })).toBeDisabled();
  await expect(caption).toHaveText(/^Run Back: \d+% searched$/);
  const searched = async () =>
    /^(\d+) of (\d+) steps searched$/.exec((await caption.getAttribute("title")) ?? "");
  await expect.poll(async () => Number((await searched())?.[1] ?? 0)).toBeGreaterThan(0);
  expect(Number((await searched())?.[2])).toBe(steps);

  await page.keyboard.press("F5");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeEnabled();
  // Stopped on the way, before the start: it stands at a step of the run.
  await expect(caption).toHaveText(new RegExp(`^step \\d+ of ${steps}$`));
  const stoppedAt = Number(/^step (\d+)/.exec((await caption.textContent()) ?? "")?.[1]);
  expect(stoppedAt).toBeGreaterThan(0);
  expect(stoppedAt).toBeLessThan(steps);
});
