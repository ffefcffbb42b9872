// The debugger: breakpoints, Step Back, Run Back, To Cursor, the timeline and the LCD readout.
import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import { expect, line, painter, selectedText, test, typeProgram } from "./fixtures";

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

/// The painter assembled and stepped `steps` words.
async function paintSteps(page: Page, steps: number): Promise<void> {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  for (let n = 0; n < steps; ++n) {
    await page.keyboard.press("F7");
  }
  await expect(page.getByText(`step ${steps} of ${steps}`)).toBeVisible();
}

test("Step Back, Run Back and To Cursor travel through the run", async ({ workbench: page }) => {
  await paintSteps(page, 7);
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
  // The stop's description, in the session's words.
  const status = page.getByLabel("Status line");
  await expect(status).toHaveText("At the start of the run");
  // It stays until the next edit, also when the live check of the typed text comes after it.
  await page.waitForTimeout(1000);
  await expect(status).toHaveText("At the start of the run");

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
  await page.getByLabel("Speed", { exact: true }).selectOption("10");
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

test("at step 0 the registers and flags take inputs, also after going back, and a run replays them", async ({
  workbench: page,
}) => {
  await typeProgram(page, "loop    add r1 r1 #1\n        b loop");
  await page.getByRole("button", { name: "Assemble" }).click();
  const registers = page.getByRole("textbox", { name: "Registers", exact: true });
  const step = page.getByRole("button", { name: "Step", exact: true });
  for (const { base, typed, shown } of [
    { base: "Decimal", typed: "40", shown: "R1  41" },
    { base: "Hexadecimal", typed: "0x1F", shown: "R1  0020" },
  ]) {
    await page.getByRole("radio", { name: base, exact: true }).check();
    await registers.getByText(/^R1 /).click();
    const field = page.getByRole("textbox", { name: "R1 at step 0" });
    await field.fill(typed);
    await field.press("Enter");
    await step.click();
    await expect(registers).toContainText(shown);
    // Step 0 again through the timeline: the inputs can be changed there too.
    await page.getByLabel("Timeline step").fill("0");
    await page.getByLabel("Timeline step").press("Enter");
    await expect(page.locator("#timelineCaption")).toHaveText("step 0 of 1");
  }
  await page.getByRole("radio", { name: "Decimal", exact: true }).check();
  await registers.getByText(/^R1 /).click();
  await page.getByRole("textbox", { name: "R1 at step 0" }).fill("70000");
  await page.keyboard.press("Enter");
  const box = page.getByRole("dialog", { name: "Error!" });
  await expect(box).toContainText("'r1=70000': value '70000' is not a number from 0 to 65535");
  await box.getByRole("button", { name: "OK" }).click();

  const flags = page.getByRole("textbox", { name: "Flags", exact: true });
  await flags.getByText(/C = /).click();
  await expect(flags).toContainText("C = True");
  await step.click();
  // Past step 0 the lines are the machine's: a click changes nothing.
  await flags.getByText(/C = /).click();
  await registers.getByText(/^R1 /).click();
  await expect(page.getByRole("textbox", { name: "R1 at step 0" })).toHaveCount(0);
  await page.getByRole("button", { name: "Step Back" }).click();
  await expect(flags).toContainText("C = True");

  // A click on an LCD pixel at step 0 asks its grey level.
  const lcd = page.getByRole("img", { name: "LCD" });
  const scale = (await lcd.evaluate((canvas: HTMLCanvasElement) => canvas.clientWidth)) / 256;
  const position = { x: 3.5 * scale, y: 1.5 * scale };
  const pixel = page.getByRole("dialog", { name: "Pixel at step 0" });
  await lcd.click({ position });
  await pixel.getByLabel("Grey level of the pixel x 3 y 1, from 0 to 255").fill("300");
  await pixel.getByRole("button", { name: "OK" }).click();
  await expect(box).toContainText("'300' is no grey level");
  await box.getByRole("button", { name: "OK" }).click();
  await lcd.click({ position });
  await pixel.getByLabel("Grey level of the pixel x 3 y 1, from 0 to 255").fill("&C8");
  await pixel.getByRole("button", { name: "OK" }).click();
  await lcd.hover({ position });
  await expect(page.getByLabel("Pixel readout")).toContainText("grey 200");
});

test("the Breakpoints box gives a breakpoint a condition and sets watchpoints, in the session's words", async ({
  workbench: page,
}) => {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  await expect.poll(() => selectedText(page)).toBe("        mov r1 #0");
  const margin = page.locator(".cm-breakpoints .cm-gutterElement");
  await margin.nth(2).click();
  const box = page.getByRole("dialog", { name: "Breakpoints" });
  const condition = box.getByRole("textbox", { name: "Condition of line 3" });
  const hits = box.getByRole("textbox", { name: "Hit count of line 3" });
  for (const { field, text, message } of [
    { field: condition, text: "r1 ==", message: "A value is missing" },
    { field: hits, text: "x", message: "A hit count is a number, optionally after ==, >, >= or %" },
  ]) {
    await margin.nth(2).click({ button: "right" });
    await expect(box).toBeVisible();
    await field.fill(text);
    await box.getByRole("button", { name: "OK" }).click();
    await expect(box.getByRole("row", { name: /Line 3/ })).toContainText(message);
    await field.fill("");
    await box.getByRole("button", { name: "OK" }).click();
    await expect(box).toBeHidden();
  }
  await margin.nth(2).click({ button: "right" });
  await condition.fill("r1 == 4");
  await box.getByRole("button", { name: "OK" }).click();
  await expect(box).toBeHidden();
  await page.getByRole("button", { name: "Run", exact: true }).click();
  await expect(page.locator("#timelineCaption")).toHaveText("step 14 of 14");
  await expect(line(page, "Registers", 1)).toHaveText("R1  4");
  await page.keyboard.press("Control+Shift+F9");

  // A watchpoint on one address, then on a range with a value.
  const status = page.getByLabel("Status line");
  for (const { first, last, value, stop } of [
    { first: "100", last: "", value: "", stop: "Stored 100 to [100]" },
    { first: "&C8", last: "300", value: "250", stop: "Stored 250 to [250]" },
  ]) {
    await page.getByRole("button", { name: "Breakpoints..." }).click();
    await expect(box.getByText("No breakpoints")).toBeVisible();
    if (
      (await box.getByRole("textbox", { name: "Address of watchpoint 1", exact: true }).count()) ===
      0
    ) {
      await box.getByRole("button", { name: "Add watchpoint" }).click();
    }
    await box.getByRole("textbox", { name: "Address of watchpoint 1", exact: true }).fill(first);
    await box.getByRole("textbox", { name: "Last address of watchpoint 1" }).fill(last);
    await box.getByRole("textbox", { name: "Value of watchpoint 1" }).fill(value);
    await box.getByRole("button", { name: "OK" }).click();
    await expect(box).toBeHidden();
    await page.getByRole("button", { name: "Run", exact: true }).click();
    await expect(status).toHaveText(stop);
  }
  await expect(line(page, "Registers", 1)).toHaveText("R1  250");

  // An address that is no number is refused in the box.
  await page.getByRole("button", { name: "Breakpoints..." }).click();
  await box.getByRole("textbox", { name: "Address of watchpoint 1", exact: true }).fill("here");
  await box.getByRole("button", { name: "OK" }).click();
  await expect(box.getByRole("alert")).toContainText("Watchpoint 1:");
  await box.getByRole("button", { name: "Remove watchpoint 1" }).click();
  await box.getByRole("button", { name: "OK" }).click();
  await expect(box).toBeHidden();
});

test("Save LCD as PNG downloads the machine's 256 x 256 pixels", async ({ workbench: page }) => {
  await paintSteps(page, 8);
  const saved = page.waitForEvent("download");
  await page.getByRole("button", { name: "Save LCD as PNG" }).click();
  const download = await saved;
  expect(download.suggestedFilename()).toBe("lcd.png");
  const bytes = readFileSync((await download.path())!);
  // Pixels 0, 1 and 2 are painted with their own address; 3 is not yet.
  const pixels = await page.evaluate(async (base64) => {
    const png = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([png], { type: "image/png" }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d")!;
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, 4, 1).data;
    return { size: [image.width, image.height], grey: [0, 1, 2, 3].map((n) => data[n * 4]) };
  }, bytes.toString("base64"));
  expect(pixels).toEqual({ size: [256, 256], grey: [0, 1, 2, 255] });
});
