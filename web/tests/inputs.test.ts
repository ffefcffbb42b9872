// Data words given by hand at step 0, a register's value in every form, and a case of the Tests
// tab run again in the debugger.
import { chooseFile, expect, line, test, typeProgram } from "./fixtures";

test("a data word is given at step 0 in the Memory view; past it the status line says why not", async ({
  workbench: page,
}) => {
  await typeProgram(page, "loop    add r1 r1 #1\n        b loop");
  await page.getByRole("button", { name: "Assemble", exact: true }).click();
  await page.getByRole("tab", { name: "Memory" }).click();
  const cell = page.locator('#memoryView td.value[data-address="5"]');
  const field = page.getByRole("textbox", { name: "Data word 5 at step 0" });
  await cell.dblclick();
  await field.fill("70000");
  await field.press("Enter");
  const error = page.getByRole("dialog", { name: "Error!" });
  await expect(error).toContainText("'70000' is no word: a number from 0 to 65535");
  await error.getByRole("button", { name: "OK" }).click();
  await cell.dblclick();
  await field.fill("&4D2");
  await field.press("Enter");
  await expect(cell).toHaveText("1234");

  const step = page.getByRole("button", { name: "Step", exact: true });
  await step.click();
  await expect(page.locator("#timelineCaption")).toHaveText("step 1 of 1");
  await cell.dblclick();
  await expect(field).toHaveCount(0);
  await expect(page.getByLabel("Status line")).toHaveText(
    "Inputs are given before the first word: go to step 0",
  );
  // Step 0 again: the word is part of the run, and the keyboard gives it too.
  await page.getByRole("button", { name: "Step Back" }).click();
  await expect(page.locator("#timelineCaption")).toHaveText("step 0 of 1");
  await expect(cell).toHaveText("1234");
  await cell.focus();
  await cell.press("Enter");
  await field.fill("7");
  await field.press("Enter");
  await expect(cell).toHaveText("7");
  await step.click();
  await expect(cell).toHaveText("7");
});

test("a register's value shows in every form on hover and from the keyboard", async ({
  workbench: page,
}) => {
  await typeProgram(page, "loop    add r1 r1 #1\n        b loop");
  await page.getByRole("button", { name: "Assemble", exact: true }).click();
  const registers = page.getByRole("textbox", { name: "Registers", exact: true });
  await registers.getByText(/^R1 /).click();
  await page.getByRole("textbox", { name: "R1 at step 0" }).fill("65535");
  await page.keyboard.press("Enter");
  const forms = page.getByRole("tooltip");
  await line(page, "Registers", 1).hover();
  await expect(forms).toBeVisible();
  await expect(forms.locator("dd")).toHaveText(["65535", "FFFF", "1111111111111111", "-1", "255"]);
  await expect(forms.locator("dt")).toHaveText([
    "Decimal",
    "Hexadecimal",
    "Binary",
    "Signed",
    "Grey level",
  ]);
  await page.mouse.move(0, 0);
  await expect(forms).toBeHidden();

  // From the keyboard: the display's first line, the arrow keys to the next; a step follows.
  await registers.focus();
  await expect(forms.locator("strong")).toHaveText("R0");
  await registers.press("ArrowDown");
  await expect(forms.locator("strong")).toHaveText("R1");
  await page.getByRole("button", { name: "Step", exact: true }).click();
  await registers.focus();
  await expect(forms.locator("dd")).toHaveText(["0", "0000", "0000000000000000", "0", "0"]);
  await registers.press("Escape");
  await expect(forms).toBeHidden();
  // Enter past step 0 gives nothing, and the status line says why.
  await registers.press("ArrowDown");
  await registers.press("Enter");
  await expect(page.getByLabel("Status line")).toHaveText(
    "Inputs are given before the first word: go to step 0",
  );
});

test("a case of the Tests tab runs again in the debugger from its inputs, every step in reach", async ({
  workbench: page,
}) => {
  await typeProgram(page, "loop    add r1 r1 #1\n        b loop");
  await page.getByRole("tab", { name: "Tests" }).click();
  await chooseFile(
    page,
    "Open tests...",
    "count.toml",
    '[[case]]\nname = "counts"\nsteps = 4\ngiven.r1 = 5\ngiven.c = true\nexpect.r1 = 99\n',
  );
  await page.getByRole("button", { name: "Run tests" }).click();
  const found = page.locator(".case").filter({ hasText: "FAIL counts" });
  await expect(found).toBeVisible();
  await found.dblclick();
  const caption = page.locator("#timelineCaption");
  await expect(caption).toHaveText("step 4 of 4");
  await expect(line(page, "Registers", 1)).toHaveText("R1  7");
  await page.getByRole("button", { name: "Step Back" }).click();
  await expect(caption).toHaveText("step 3 of 4");
  await page.getByLabel("Timeline step").fill("0");
  await page.getByLabel("Timeline step").press("Enter");
  await expect(line(page, "Registers", 1)).toHaveText("R1  5");
  await expect(page.getByRole("textbox", { name: "Flags", exact: true })).toContainText("C = True");
  // Enter on the case runs it again, from the editor's program as it is now.
  await typeProgram(page, "loop    add r1 r1 #2\n        b loop");
  await found.focus();
  await found.press("Enter");
  await expect(caption).toHaveText("step 4 of 4");
  await expect(line(page, "Registers", 1)).toHaveText("R1  9");
});
