// Subroutines: Step Over and Step Out with their buttons and the window's keys, and the Calls
// list that follows every stop.
import { expect, selectedText, test, typeProgram } from "./fixtures";

// outer keeps r6 in r5 over its call of inner.
const calls = [
  "        bl outer",
  "end     b end",
  "outer   add r5 r6 #0",
  "        bl inner",
  "        add pc r5 #1",
  "inner   nop",
  "        ret",
].join("\n");

test("Step Over and Step Out run subroutines and the Calls list follows", async ({
  workbench: page,
}) => {
  await typeProgram(page, calls);
  await page.keyboard.press("F3");
  await expect.poll(() => selectedText(page)).toBe("        bl outer");
  const list = page.getByRole("list", { name: "Calls" }).getByRole("listitem");
  await expect(list).toHaveText(["program, line 1"]);
  for (let n = 0; n < 3; ++n) {
    await page.keyboard.press("F7");
  }
  await expect(list).toHaveText(["inner, line 6", "outer, line 4", "program, line 1"]);
  // A click on a frame selects its line.
  await list.nth(1).click();
  await expect.poll(() => selectedText(page)).toBe("        bl inner");

  await page.keyboard.press("Shift+F11");
  await expect(list).toHaveText(["outer, line 5", "program, line 1"]);
  await page.getByRole("button", { name: "Step Out" }).click();
  await expect(list).toHaveText(["program, line 2"]);
  // No word ran past the return.
  await expect(page.locator("#timelineCaption")).toHaveText("step 6 of 6");
  // Outside a subroutine Step Out says why it does nothing.
  await page.keyboard.press("Shift+F11");
  await expect(page.getByLabel("Status line")).toHaveText("The program is not in a subroutine");

  // From the start again on the timeline: over the first call, with both subroutines.
  await page.locator("#timelineStep").fill("0");
  await page.locator("#timelineStep").press("Enter");
  await expect(list).toHaveText(["program, line 1"]);
  await page.keyboard.press("F10");
  await expect(list).toHaveText(["program, line 2"]);
  await expect(page.locator("#timelineCaption")).toHaveText("step 6 of 6");
  await page.getByRole("button", { name: "Step Over" }).click();
  await expect(page.locator("#timelineCaption")).toHaveText("step 7 of 7");
});

test("After a long run the Calls list fills in once the calls are followed", async ({
  workbench: page,
}) => {
  // A call and a return every four words.
  await typeProgram(page, "loop    bl sub\n        b loop\nsub     add r1 r1 #1\n        ret");
  await page.keyboard.press("F3");
  const list = page.getByRole("list", { name: "Calls" }).getByRole("listitem");
  await expect(list).toHaveText(["program, line 1"]);
  await page.keyboard.press("F5");
  await page.waitForTimeout(50);
  await page.keyboard.press("F5");
  // The one frame at PC while the worker follows the calls, then the calls themselves.
  await expect(list).toHaveText([/^\(following the run\.\.\.\), line [1-4]$/]);
  await expect(list.first()).not.toHaveText(/^\(following/, { timeout: 60_000 });
  await expect(list.last()).toHaveText(/^program, line [12]$/);
  await expect(list).toHaveCount((await list.first().textContent())!.startsWith("sub") ? 2 : 1);
});
