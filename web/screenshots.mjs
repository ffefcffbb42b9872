// node screenshots.mjs SITE DIR: the README's pictures of the page, light and dark, wide and
// narrow, in headless chromium: the gradient example run and stopped, a breakpoint on its store,
// the readout of a pixel and the Program view.
import { chromium } from "@playwright/test";
import { join } from "node:path";
import { serve } from "./serve.mjs";

const [site = "../build/web", out = "../docs"] = process.argv.slice(2);
const shots = [
  { file: "web-light.png", theme: "light", width: 1920, height: 1080 },
  { file: "web-dark.png", theme: "dark", width: 1920, height: 1080 },
  // The whole narrow page in one tall window.
  { file: "web-narrow-light.png", theme: "light", width: 420, height: 1750 },
  { file: "web-narrow-dark.png", theme: "dark", width: 420, height: 1750 },
];

const { server, url } = await serve(site);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
});
for (const { file, theme, width, height } of shots) {
  const page = await browser.newPage({ viewport: { width, height }, colorScheme: theme });
  await page.goto(url);
  await page.locator("body[data-ready]").waitFor({ state: "attached" });
  await page.keyboard.press("F1");
  await page.getByRole("button", { name: "gradient" }).click();
  await page.getByRole("textbox", { name: "Source" }).getByText("bne pixel").waitFor();
  await page.keyboard.press("F3");
  await page.waitForFunction(() => !document.getElementById("run").disabled);
  await page.keyboard.press("F5");
  await page.waitForTimeout(100);
  await page.keyboard.press("F5");
  await page.waitForFunction(() => document.getElementById("run").textContent === "Run");
  // A breakpoint on the store, and the mouse on a pixel for its readout.
  await page.locator(".cm-breakpoints .cm-gutterElement").nth(6).click();
  await page.getByRole("tab", { name: "Program" }).click();
  const lcd = await page.getByRole("img", { name: "LCD" }).boundingBox();
  await page.mouse.move(lcd.x + lcd.width * 0.62, lcd.y + lcd.height * 0.38);
  await page.getByLabel("Pixel readout").getByText("grey").waitFor();
  await page.evaluate(() => scrollTo(0, 0));
  await page.screenshot({ path: join(out, file) });
  await page.close();
}
await browser.close();
server.close();
