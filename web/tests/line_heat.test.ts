// The hot lines: how often each line ran, exact after a step back, a run and its stop, gone
// on reassembly; and the rate and step a run reached, as in the window.
import { expect, painter, test, typeProgram } from "./fixtures";

test("lines that ran get a bar of their heat and tell their count on hover", async ({
  workbench: page,
}) => {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  await expect(page.locator(".cm-heat")).toHaveCount(0);
  for (let n = 0; n < 6; ++n) {
    await page.keyboard.press("F7");
  }
  const lines = page.locator(".cm-content .cm-line");
  await expect(page.locator(".cm-heat")).toHaveCount(4);
  const bars = page.locator(".cm-heat-bar");
  const expected = [
    { title: "Ran once", heat: "cm-heat-bar-1" },
    { title: "Ran 2 times", heat: "cm-heat-bar-5" },
    { title: "Ran 2 times", heat: "cm-heat-bar-5" },
    { title: "Ran once", heat: "cm-heat-bar-1" },
  ];
  for (const [index, { title, heat }] of expected.entries()) {
    await expect(lines.nth(index)).toHaveAttribute("title", title);
    await expect(bars.nth(index)).toHaveAttribute("title", title);
    await expect(bars.nth(index)).toHaveClass(new RegExp(heat));
  }
  // What the mouse is over tells its count: the line, and its bar in the gutter.
  await lines.nth(1).hover();
  await expect(page.locator(".cm-line:hover")).toHaveAttribute("title", "Ran 2 times");
  await bars.nth(3).hover();
  await expect(page.locator(".cm-heat-bar:hover")).toHaveAttribute("title", "Ran once");
  await page.keyboard.press("F8");
  await expect(lines.nth(2)).toHaveAttribute("title", "Ran once");
  // A paced run and its stop: the counts of the step it reached, its rate and that step shown.
  await page.locator("#speed").selectOption("1000");
  await page.getByRole("button", { name: "Run", exact: true }).click();
  await page.waitForTimeout(300);
  await page.getByRole("button", { name: "Stop", exact: true }).click();
  await expect(page.locator("#speedReached")).toHaveText(/^reached \d/);
  await expect(page.locator("#timelineCaption")).toHaveText(/^step (\d+) of \1$/);
  const caption = await page.locator("#timelineCaption").textContent();
  const step = Number(/^step (\d+) of \1$/.exec(caption ?? "")?.[1]);
  expect(step).toBeGreaterThan(20);
  await expect
    .poll(async () => Number(await lines.nth(1).getAttribute("data-count")))
    .toBe(Math.floor((step - 1 + 2) / 3));
  await expect(lines.nth(0)).toHaveAttribute("title", "Ran once");
  // Reassembly starts the counts again.
  await page.keyboard.press("F3");
  await expect(page.locator(".cm-heat")).toHaveCount(0);
  await expect(bars).toHaveCount(0);
});
