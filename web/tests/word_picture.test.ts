// "Explain this word": the picture above the Program view follows PC and a clicked row, in
// both themes.
import { expect, test, typeProgram } from "./fixtures";

const program = [
  "        mov r2 #5",
  "        mov r3 #7",
  "        add r1 r3 r2",
  "        cmp r1 #12",
  "        bne end",
  "        str r1 r2",
  "end     b end",
].join("\n");

test("the picture of the word at PC follows each step and the theme", async ({
  workbench: page,
}) => {
  const picture = page.getByRole("img", { name: "What the word at PC does" });
  await typeProgram(page, program);
  await page.keyboard.press("F3");
  await expect(picture).toContainText("0:0  mov r2 #5");
  await page.keyboard.press("F7");
  await page.keyboard.press("F7");
  await expect(picture).toContainText("0:2  add r1 r3 r2");
  await expect(picture).toContainText("r1 ← 12");
  // A row of the Program view shows its word as it would run now, until the next step.
  await page.locator("#programView tbody tr").nth(5).click();
  await expect(picture).toContainText("0:5  str r1 r2");
  await expect(picture).toContainText("[5] ← 0"); // r1 is still 0: the add has not run
  await page.keyboard.press("F7");
  await expect(picture).toContainText("0:3  cmp r1 #12");
  await page.keyboard.press("F7");
  await expect(picture).toContainText("bne end");
  await expect(picture).toContainText("Z is 1: fails");
  await expect(picture.locator("svg > rect").first()).toHaveAttribute("fill", "#ffffff");
  await page.getByRole("button", { name: "Dark" }).click();
  await expect(picture.locator("svg > rect").first()).toHaveAttribute("fill", "#1e1e1e");
  await page.keyboard.press("F7");
  await expect(picture).toContainText("[5] ← 12");
  // Closed, it is no longer drawn; opened again, it shows the word at PC.
  await page.getByText("Explain the word at PC").click();
  await expect(picture).toBeHidden();
  await page.keyboard.press("F7");
  await page.getByText("Explain the word at PC").click();
  await expect(picture).toContainText("0:6  b end");
});
