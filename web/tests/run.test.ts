// Assemble, Run, Stop, Step and Reset as a student uses them, the displays in each base, the
// messages of the assembler and the machine.
import { expect, lines, selectedText, test, typeProgram } from "./fixtures";

const program = [
  "        mov r1 #5",
  "        add r2 r1 r1",
  "        str r2 r3",
  "end     b end",
].join("\n");

test("the page opens as the window does: Run and Step off, the displays empty", async ({
  workbench: page,
}) => {
  await expect(page).toHaveTitle("Korin - RISC CPU EMULATOR");
  await expect(page.getByRole("button", { name: "Assemble", exact: true })).toBeEnabled();
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeDisabled();
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeDisabled();
  await expect(page.getByRole("button", { name: "Reset", exact: true })).toBeEnabled();
  expect(await lines(page, "Registers")).toEqual([]);
  await expect(page.getByRole("img", { name: "LCD" })).toHaveJSProperty("width", 256);
  await expect(page.getByRole("img", { name: "LCD" })).toHaveJSProperty("height", 256);
});

test("Step shows each word's effect in the three bases", async ({ workbench: page }) => {
  await typeProgram(page, program);
  await page.getByRole("button", { name: "Assemble", exact: true }).click();
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeEnabled();
  expect(await lines(page, "Instruction at PC")).toEqual([
    "ooo kcc i bbb aaa ddd",
    "101 000 0 000 101 001",
  ]);
  await page.getByRole("button", { name: "Step", exact: true }).click();
  await page.getByRole("button", { name: "Step", exact: true }).click();
  await expect(page.getByRole("textbox", { name: "Registers" })).toContainText("PC  2");

  const cases = [
    { base: "Decimal", r1: "R1  5", r2: "R2  10", pc: "PC  2" },
    { base: "Hexadecimal", r1: "R1  0005", r2: "R2  000A", pc: "PC  0002" },
    {
      base: "Binary",
      r1: "R1  0000000000000101",
      r2: "R2  0000000000001010",
      pc: "PC  0000000000000010",
    },
  ];
  for (const { base, r1, r2, pc } of cases) {
    await page.getByRole("radio", { name: base, exact: true }).check();
    await expect(page.getByRole("textbox", { name: "Registers" })).toContainText(pc);
    const shown = await lines(page, "Registers");
    expect(shown).toHaveLength(8);
    expect(shown[1]).toBe(r1);
    expect(shown[2]).toBe(r2);
    expect(shown[7]).toBe(pc);
  }
  expect(await lines(page, "Flags")).toEqual([" Z = True", " C = False"]);
  // The second line's source is selected, as after every stop.
  expect(await selectedText(page)).toBe("        str r2 r3");
});

test("F3 assembles, F5 runs and stops, F12 resets", async ({ workbench: page }) => {
  await typeProgram(page, program);
  await page.keyboard.press("F3");
  const run = page.getByRole("button", { name: "Run", exact: true });
  await expect(run).toBeEnabled();
  await page.keyboard.press("F5");
  const stop = page.getByRole("button", { name: "Stop", exact: true });
  await expect(stop).toBeEnabled();
  await expect(page.getByRole("button", { name: "Assemble", exact: true })).toBeDisabled();
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeDisabled();
  await page.keyboard.press("F5");
  await expect(run).toBeEnabled();
  // Stopped in the end loop: PC at its word, that line selected.
  await expect(page.getByRole("textbox", { name: "Registers" })).toContainText("PC  3");
  expect(await selectedText(page)).toBe("end     b end");
  // The store painted pixel 0 with 10.
  const pixel = await page
    .getByRole("img", { name: "LCD" })
    .evaluate((canvas: HTMLCanvasElement) =>
      Array.from(canvas.getContext("2d")!.getImageData(0, 0, 1, 1).data),
    );
  expect(pixel).toEqual([10, 10, 10, 255]);

  await page.keyboard.press("F12");
  await expect(page.getByRole("textbox", { name: "Registers" })).toContainText("PC  0");
  expect(await lines(page, "Flags")).toEqual([" Z = True", " C = False"]);
});

test("Alt and the underlined letter click the buttons and choose the base", async ({
  workbench: page,
}) => {
  await typeProgram(page, program);
  await page.keyboard.press("Alt+A");
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeEnabled();
  await page.keyboard.press("Alt+S");
  await page.keyboard.press("Alt+H");
  await expect(page.getByRole("radio", { name: "Hexadecimal" })).toBeChecked();
  await expect(page.getByRole("textbox", { name: "Registers" })).toContainText("R1  0005");
});

test("the messages of the assembler and the machine", async ({ workbench: page }) => {
  const cases = [
    {
      source: "        mov r1 #1\n        mov r9 #1",
      title: "Syntax Error!",
      text: "Bad destination Register - 'r9'",
      line: "        mov r9 #1",
      run: false,
    },
    {
      source: "        mov r1 #1\n        equ #57600",
      title: "Korin",
      text: "Illegal Instruction!",
      line: "        equ #57600",
      run: true,
    },
  ];
  for (const { source, title, text, line, run } of cases) {
    await typeProgram(page, source);
    await page.getByRole("button", { name: "Assemble", exact: true }).click();
    if (run) {
      await page.getByRole("button", { name: "Run", exact: true }).click();
    }
    const box = page.getByRole("dialog", { name: title });
    await expect(box).toBeVisible();
    await expect(box).toContainText(text);
    await box.getByRole("button", { name: "OK" }).click();
    await expect(box).toBeHidden();
    await expect.poll(() => selectedText(page)).toBe(line);
  }
  // The illegal word is still at PC: a second Run reports it again.
  await page.keyboard.press("F5");
  await expect(page.getByRole("dialog", { name: "Korin" })).toContainText("Illegal Instruction!");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
});

test("a run at 1000 words a second keeps its rate, and Stop ends it at once after 10 s", async ({
  workbench: page,
}) => {
  test.setTimeout(60_000);
  await typeProgram(page, "loop    add r1 r1 #1\n        str r1 r1\n        b loop");
  await page.keyboard.press("F3");
  await page.getByLabel("Speed").selectOption("1000");
  await page.keyboard.press("F5");
  const stop = page.getByRole("button", { name: "Stop", exact: true });
  await expect(stop).toBeEnabled();
  // The Program tab is open: its PC row moves every frame.
  await expect(page.getByRole("table", { name: "Program" }).locator("tr.pc")).toHaveCount(1);
  await page.waitForTimeout(10_000);
  // The rate the session measured on its own clock, as the timeline's caption shows it.
  const caption = page.locator("#timelineCaption");
  const rate = Number(/, (\d+) words\/s$/.exec((await caption.textContent()) ?? "")?.[1]);
  expect(rate).toBeGreaterThan(900);
  expect(rate).toBeLessThan(1100);
  await page.keyboard.press("F5");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  await expect(caption).toHaveText(/^step (\d+) of \1$/);
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeEnabled();
});
