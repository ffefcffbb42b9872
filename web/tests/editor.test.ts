// The editor: colours, live errors, hover help, Tab, find and replace, go to line; the layout,
// help and examples.
import { chooseFile, expect, test, typeProgram } from "./fixtures";

test("colours, live errors and the status line follow the core", async ({ workbench: page }) => {
  await typeProgram(page, "loop    adds r5 r5 #1\n        bne loop");
  await expect(page.locator(".syntax-label")).toHaveText("loop");
  await expect(page.locator(".syntax-mnemonic")).toHaveText(["adds", "bne"]);
  await expect(page.locator(".syntax-register")).toHaveText(["r5", "r5"]);
  await expect(page.locator(".syntax-literal")).toHaveText("#1");
  await expect(page.getByLabel("Status line")).toHaveText("2 words, the last at address 1");

  await page.keyboard.insertText("\n        mov r9 #1");
  const status = page.getByLabel("Status line");
  await expect(status).toHaveText("line 3: Bad destination Register - 'r9'");
  await expect(page.locator(".cm-lintRange-error")).toHaveCount(1);
  await page.keyboard.press("Control+Home");
  await status.click();
  await expect(page.locator(".cm-activeLine, .cm-line").nth(2)).toHaveText("        mov r9 #1");
});

test("every error gets its own mark under its token; the status line names the first", async ({
  workbench: page,
}) => {
  await typeProgram(page, "        add r1 r2 #16\n        nop\n        foo r1\n        b nowhere");
  await expect(page.getByLabel("Status line")).toHaveText("line 1: Bad immediate - '#16'");
  await expect(page.locator(".cm-lintRange-error")).toHaveText(["#16", "foo", "nowhere"]);
  // A missing operand is a point at the end of its line.
  await page.keyboard.insertText("\n        add r1 r2");
  await expect(page.locator(".cm-lintRange-error")).toHaveCount(3);
  await expect(page.locator(".cm-lintPoint-error")).toHaveCount(1);
  await page.locator(".cm-lintRange-error", { hasText: "foo" }).hover();
  await expect(page.locator(".cm-tooltip-hover")).toContainText("Unknown instruction - 'foo'");
});

test("hover help names a mnemonic's forms", async ({ workbench: page }) => {
  await typeProgram(page, "        bne loop\nloop    b loop");
  const word = page.locator(".syntax-mnemonic").first();
  await word.hover();
  await expect(page.locator(".cm-tooltip-hover")).toContainText("b label");
});

test("Tab indents, find and replace, go to line", async ({ workbench: page }) => {
  await typeProgram(page, "");
  await page.keyboard.press("Tab");
  await page.keyboard.insertText("mov r1 #1\n");
  await page.keyboard.press("Tab");
  await page.keyboard.insertText("mov r1 #2");
  const source = page.getByRole("textbox", { name: "Source" });
  expect(await page.evaluate(() => (window as any).korinEditor.state.doc.toString())).toBe(
    "\tmov r1 #1\n\tmov r1 #2",
  );

  await page.keyboard.press("Control+H");
  await page.getByRole("textbox", { name: "Find" }).fill("r1");
  await page.getByRole("textbox", { name: "Replace" }).fill("r4");
  await page.getByRole("button", { name: "replace all" }).click();
  await expect(source).toHaveText("\tmov r4 #1\tmov r4 #2");
  await page.keyboard.press("Escape");

  await source.click();
  await page.keyboard.press("Control+G");
  const field = page.getByRole("textbox", { name: "Go to line" });
  await field.fill("2");
  await field.press("Enter");
  await page.keyboard.insertText("x");
  expect(await page.evaluate(() => (window as any).korinEditor.state.doc.toString())).toBe(
    "\tmov r4 #1\nx\tmov r4 #2",
  );
});

test("a program typed line by line reads as typed and assembles", async ({ workbench: page }) => {
  await typeProgram(page, "");
  // Labels in column one, instructions after a Tab, each line ended with Enter.
  const program = [
    ["", "mov r1 #3"],
    ["loop", "subs r1 r1 #1"],
    ["", "bne loop"],
    ["end", "b end"],
  ];
  for (const [index, [label, instruction]] of program.entries()) {
    if (index > 0) {
      await page.keyboard.press("Enter");
    }
    await page.keyboard.type(label!);
    await page.keyboard.press("Tab");
    await page.keyboard.type(instruction!);
  }
  expect(await page.evaluate(() => (window as any).korinEditor.state.doc.toString())).toBe(
    "\tmov r1 #3\nloop\tsubs r1 r1 #1\n\tbne loop\nend\tb end",
  );
  await expect(page.getByLabel("Status line")).toHaveText("4 words, the last at address 3");
  await page.getByRole("button", { name: "Assemble", exact: true }).click();
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeEnabled();
});

test("Help shows the reference, F1 opens it, an example loads into the source", async ({
  workbench: page,
}) => {
  await page.keyboard.press("F1");
  await expect(page.getByRole("tab", { name: "Help" })).toHaveAttribute("aria-selected", "true");
  await expect(page.getByRole("heading", { name: "The Korin instruction set" })).toBeVisible();
  await page.getByRole("button", { name: "gradient" }).click();
  await expect(page.getByRole("textbox", { name: "Source" })).toContainText("pixel   swm r2 r5");
});

test("the narrow layout stacks the panels and the theme follows the toggle", async ({
  workbench: page,
}) => {
  await page.setViewportSize({ width: 400, height: 900 });
  const source = (await page.getByRole("textbox", { name: "Source" }).boundingBox())!;
  const registers = (await page.getByRole("textbox", { name: "Registers" }).boundingBox())!;
  const lcd = (await page.getByRole("img", { name: "LCD" }).boundingBox())!;
  expect(registers.y).toBeGreaterThan(source.y + source.height);
  expect(lcd.y).toBeGreaterThan(registers.y + registers.height);
  expect(lcd.x + lcd.width).toBeLessThanOrEqual(400);
  // No tab widens the page (the reference's tables scroll on their own), nor the Share box's link.
  const pageWidth = () => page.evaluate(() => document.documentElement.scrollWidth);
  for (const tab of ["Help", "Tests", "Memory", "Program"]) {
    await page.getByRole("tab", { name: tab }).click();
    await expect(page.getByRole("tabpanel")).toBeVisible();
    await expect(page.locator("#help table").first()).toBeAttached();
    expect(await pageWidth(), tab).toBeLessThanOrEqual(400);
  }
  await typeProgram(
    page,
    Array.from({ length: 40 }, (_, n) => `l${n * 7919}  mov r${n % 7} #${n * 31}`).join("\n"),
  );
  await page.getByRole("button", { name: "Share" }).click();
  const box = page.getByRole("dialog", { name: "Korin" });
  await expect(box).toContainText("#source=");
  const link = box.locator("p");
  expect(await link.evaluate((text) => text.scrollWidth <= text.clientWidth)).toBe(true);
  expect((await box.boundingBox())!.width).toBeLessThanOrEqual(400);
  await box.getByRole("button", { name: "OK" }).click();

  // A toggle: its caption stays, its pressed state follows the theme.
  const theme = page.getByRole("button", { name: "Dark theme" });
  const before = await page.evaluate(() => document.documentElement.dataset["theme"]);
  await theme.click();
  const after = await page.evaluate(() => document.documentElement.dataset["theme"]);
  expect(after).not.toBe(before);
  await expect(theme).toHaveAttribute("aria-pressed", String(after === "dark"));
});

test("the Tests tab runs an example's tests on the editor's program", async ({
  workbench: page,
}) => {
  await page.keyboard.press("F1");
  await page.getByRole("button", { name: "gradient" }).click();
  await expect(page.getByRole("textbox", { name: "Source" })).toContainText("pixel   swm r2 r5");
  await page.getByRole("tab", { name: "Tests" }).click();
  await page.getByRole("button", { name: "Example's tests" }).click();
  await page.getByRole("button", { name: "Run tests" }).click();
  await expect(page.getByRole("status").filter({ hasText: "gradient.toml" })).toHaveText(
    "gradient.toml: 1 passed, 0 failed; 1 of 1 points",
  );
  // Each case reads as in korin-cli test's text report and the window's Tests tab.
  await expect(page.getByRole("heading", { level: 3 })).toHaveText(
    "PASS paints the diagonal gradient and stops in its end loop (1 of 1 points)",
  );

  // A wrong grey level: the case fails, says what differed and shows the difference.
  await page.getByRole("textbox", { name: "Source" }).click();
  await page.keyboard.press("Control+F");
  await page.getByRole("textbox", { name: "Find" }).fill("lsr r3 r3");
  await page.getByRole("textbox", { name: "Replace" }).fill("mov r3 #0");
  await page.getByRole("button", { name: "replace all" }).click();
  await page.getByRole("button", { name: "Run tests" }).click();
  await expect(page.getByRole("status").filter({ hasText: "gradient.toml" })).toHaveText(
    "gradient.toml: 0 passed, 1 failed; 0 of 1 points",
  );
  await expect(page.getByRole("heading", { level: 3 })).toHaveText(
    "FAIL paints the diagonal gradient and stops in its end loop (0 of 1 points)",
  );
  await expect(page.getByRole("list", { name: "What differed" }).getByRole("listitem")).toHaveText([
    "lcd: 65533 pixels differ from gradient.png, the first pixel 0x0002 (column 2, row 0): " +
      "expected 1, actual 0",
    "pixel 0x00FF (column 255, row 0): expected 127, actual 0",
    "pixel 0x8080 (column 128, row 128): expected 128, actual 0",
    "pixel 0xFF00 (column 0, row 255): expected 127, actual 0",
    "pixel 0xFFFF (column 255, row 255): expected 255, actual 0",
    "run: halted after 524290 steps",
  ]);
  await expect(page.getByRole("img", { name: "LCD difference" })).toBeVisible();
});

test("a malformed test file gives korin-cli's message", async ({ workbench: page }) => {
  await page.getByRole("tab", { name: "Tests" }).click();
  await chooseFile(page, "Open tests...", "bad.toml", "steps = [\n");
  await page.getByRole("button", { name: "Run tests" }).click();
  await expect(page.getByRole("status").filter({ hasText: "bad.toml" })).toContainText("bad.toml");
  await expect(page.locator(".case")).toHaveCount(0);
});

test("the keyboard leaves the editor with Ctrl+Tab or Escape and Tab, as the hint says", async ({
  workbench: page,
}) => {
  const source = page.getByRole("textbox", { name: "Source" });
  await expect(source).toHaveAccessibleDescription(/Ctrl\+Tab .* moves on/);
  for (const keys of [["Control+Tab"], ["Escape", "Tab"]]) {
    await source.click();
    await page.keyboard.press("Tab");
    await expect(source).toHaveText("\t");
    // The status line is a control once the live check has told something.
    await expect(page.getByLabel("Status line")).not.toHaveText("");
    for (const key of keys) {
      await page.keyboard.press(key);
    }
    await expect(page.getByLabel("Status line").getByRole("button")).toBeFocused();
    await page.keyboard.press("Shift+Tab");
    await source.press("Control+A");
    await source.press("Delete");
  }
  await source.click();
  await page.keyboard.press("Control+Shift+Tab");
  await expect(page.getByRole("combobox", { name: "Font size" })).toBeFocused();
});
