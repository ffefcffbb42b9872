// The page as a screen reader and the keyboard meet it: axe in every state of the page in both
// schemes, the editor's focus ring, the live error heard and marked apart from a breakpoint, and
// the LCD's cursor pixel.
import AxeBuilder from "@axe-core/playwright";
import type { Page } from "@playwright/test";
import { expect, line, painter, selectedText, test, typeProgram } from "./fixtures";

/// What axe finds, one line a rule: its id and the elements it names.
async function axeFindings(page: Page): Promise<string[]> {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations.map((found) => `${found.id}: ${found.nodes.map((n) => n.target).join(", ")}`);
}

/// What axe finds in each state checked, kept to be looked at once at the end.
async function findingsOf(page: Page) {
  const findings: Record<string, string[]> = {};
  return {
    check: async (state: string) => {
      findings[state] = await axeFindings(page);
    },
    found: () => Object.entries(findings).filter(([, found]) => found.length > 0),
  };
}

async function assemblePainter(page: Page): Promise<void> {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeEnabled();
}

for (const colorScheme of ["light", "dark"] as const) {
  test.describe(`in the ${colorScheme} scheme`, () => {
    test.use({ colorScheme });

    // Each state is a full axe run, more than a few seconds on a machine of two cores: the
    // states are in two tests, each given the time of a slow one.
    test("axe finds nothing before and during a run", async ({ workbench: page }) => {
      test.slow();
      await expect(page.locator("html")).toHaveAttribute("data-theme", colorScheme);
      const findings = await findingsOf(page);
      await expect(page.getByLabel("Status line")).not.toHaveText("");
      await findings.check("start");

      await typeProgram(page, "        mov r1 #5\n        bad r2\n");
      await page.keyboard.press("F3");
      await expect(page.getByRole("dialog", { name: "Syntax Error!" })).toBeVisible();
      await findings.check("Syntax Error box");
      await page.keyboard.press("Enter");

      await assemblePainter(page);
      await findings.check("assembled");

      await page.getByRole("combobox", { name: "Speed" }).selectOption("10");
      await page.keyboard.press("F5");
      await expect(page.getByRole("button", { name: "Stop" })).toBeVisible();
      await findings.check("running");
      await page.keyboard.press("F5");
      await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
      await findings.check("paused");

      expect(findings.found()).toEqual([]);
    });

    test("axe finds nothing in the panels and boxes", async ({ workbench: page }) => {
      test.slow();
      const findings = await findingsOf(page);
      await assemblePainter(page);
      for (const tab of ["Memory", "Help", "Tests", "Program"]) {
        await page.getByRole("tab", { name: tab }).click();
        await expect(page.getByRole("tabpanel")).toBeVisible();
        if (tab === "Help") {
          await expect(
            page.getByRole("heading", { name: "The Korin instruction set" }),
          ).toBeVisible();
        }
        await findings.check(`${tab} tab`);
      }

      await page.getByRole("button", { name: "Share" }).click();
      await expect(page.getByRole("dialog", { name: "Korin" })).toBeVisible();
      await findings.check("Share box");
      await page.keyboard.press("Enter");

      await page.getByRole("button", { name: "Breakpoints..." }).click();
      await expect(page.getByRole("dialog", { name: "Breakpoints" })).toBeVisible();
      await findings.check("Breakpoints box");
      await page.keyboard.press("Escape");

      // The narrow layout, and the other scheme by the toggle.
      await page.setViewportSize({ width: 400, height: 800 });
      await findings.check("narrow");
      await page.getByRole("button", { name: "Dark theme" }).click();
      await findings.check("toggled theme");

      expect(findings.found()).toEqual([]);
    });

    test("the editor's focus ring stands out from the page", async ({ workbench: page }) => {
      await page.getByRole("textbox", { name: "Source" }).focus();
      const ring = await page.locator("#editor").evaluate((pane) => {
        const style = getComputedStyle(pane);
        return {
          style: style.outlineStyle,
          width: parseFloat(style.outlineWidth),
          colour: style.outlineColor,
          page: getComputedStyle(document.body).backgroundColor,
        };
      });
      expect(ring.style).toBe("solid");
      expect(ring.width).toBeGreaterThanOrEqual(2);
      // A focus indicator needs 3:1 against what is around it.
      expect(contrast(ring.colour, ring.page)).toBeGreaterThanOrEqual(3);
    });
  });
}

/// The contrast ratio of two CSS colours "rgb(r, g, b)".
function contrast(one: string, other: string): number {
  const luminance = (colour: string) => {
    const [r, g, b] = colour
      .match(/\d+(\.\d+)?/g)!
      .slice(0, 3)
      .map(Number) as [number, number, number];
    const linear = (channel: number) => {
      const c = channel / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const [light, dark] = [luminance(one), luminance(other)].sort((a, b) => b - a) as [
    number,
    number,
  ];
  return (light + 0.05) / (dark + 0.05);
}

test("a live error is heard, and its mark is a cross where a breakpoint's is a dot", async ({
  workbench: page,
}) => {
  await typeProgram(page, "        mov r1 #1\n        mov r9 #1");
  const status = page.getByRole("status", { name: "Status line" });
  await expect(status).toHaveAttribute("aria-label", "Status line");
  await expect(status).toHaveText("line 2: Bad destination Register - 'r9'");
  // The button in it goes to the line, named by what it says.
  await expect(status.getByRole("button", { name: "line 2: Bad destination" })).toBeVisible();

  // A breakpoint on the same line, by F9 at the caret.
  await page.keyboard.press("F9");
  await expect(page.locator(".cm-breakpoint")).toHaveCount(1);
  const shapes = await page.evaluate(() => {
    const shape = (selector: string) => {
      const style = getComputedStyle(document.querySelector(selector)!);
      return { radius: style.borderRadius, mask: style.maskImage, content: style.content };
    };
    return { error: shape(".cm-lint-marker-error"), breakpoint: shape(".cm-breakpoint") };
  });
  expect(shapes.breakpoint.radius).toBe("50%");
  // The editor's own error mark is a circle drawn as the element's content.
  expect(shapes.error.content).toBe("normal");
  expect(shapes.error.mask).toContain("M8 8L32 32M32 8L8 32");
  expect(shapes.error.radius).toBe("0px");
});

test("the LCD's cursor pixel: the arrow keys move it, the readout follows, Enter goes back to its store", async ({
  workbench: page,
}) => {
  await typeProgram(page, painter);
  await page.keyboard.press("F3");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  const lcd = page.getByRole("img", { name: "LCD" });
  await expect(lcd).toHaveAccessibleDescription(/arrow keys move a cursor pixel/);
  const readout = page.getByRole("status", { name: "Pixel readout" });
  const cursor = page.locator("#lcdCursor");

  // The keyboard reaches the LCD after the speed control; at step 0 Enter asks the pixel's grey
  // level, as a click does.
  const reach = async () => {
    await page.getByRole("combobox", { name: "Speed" }).focus();
    await page.keyboard.press("Tab");
    await expect(lcd).toBeFocused();
  };
  await reach();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  const pixelBox = page.getByRole("dialog", { name: "Pixel at step 0" });
  await expect(pixelBox).toContainText("Grey level of the pixel x 1 y 0");
  await page.keyboard.press("Escape");
  await expect(pixelBox).toBeHidden();

  await page.keyboard.press("F5");
  await page.waitForTimeout(200);
  await page.keyboard.press("F5");
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  // The cursor stays where the keys left it.
  await reach();
  await expect(cursor).toBeVisible();
  await expect(readout).toHaveText(/^x 1 y 0 @1 = 1\s/);
  await expect(readout).toHaveAttribute("aria-live", "polite");

  const moves = [
    { keys: ["ArrowRight"], x: 2, y: 0 },
    { keys: ["Shift+ArrowDown", "ArrowUp"], x: 2, y: 15 },
    { keys: ["ArrowLeft", "ArrowLeft", "ArrowLeft", "Shift+ArrowUp"], x: 0, y: 0 },
    { keys: ["Shift+ArrowRight", "ArrowLeft", "ArrowLeft"], x: 14, y: 0 },
  ];
  for (const { keys, x, y } of moves) {
    for (const key of keys) {
      await page.keyboard.press(key);
    }
    await expect(readout).toContainText(`x ${x} y ${y} @${y * 256 + x} `);
    // The mark covers its pixel of the picture, whatever the LCD's scale.
    const [box, mark] = await Promise.all([lcd.boundingBox(), cursor.boundingBox()]);
    const cell = (box!.width - 2) / 256;
    expect(mark!.x).toBeCloseTo(box!.x + 1 + x * cell, 0);
    expect(mark!.y).toBeCloseTo(box!.y + 1 + y * cell, 0);
  }
  await expect(readout).toHaveText(/^x 14 y 0 @14 = 14\s+grey 14, stored at step \d+ by line 2$/);
  await page.keyboard.press("Enter");
  await expect.poll(() => selectedText(page)).toBe("loop    str r1 r1");
  await expect(line(page, "Registers", 1)).toHaveText("R1  14");
  await expect(readout).toContainText("x 14 y 0");

  // Leaving the LCD takes the cursor away; the mouse's readout is not read out.
  await page.keyboard.press("Tab");
  await expect(cursor).toBeHidden();
  await lcd.hover({ position: { x: 20, y: 20 } });
  await expect(readout).toHaveAttribute("aria-live", "off");
});
