// After one visit the page loads and works with the network off, and it can be installed.
import { expect, lines, test, typeProgram } from "./fixtures";

test("a reload with the network off still works", async ({ workbench: page, context }) => {
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((done) =>
        navigator.serviceWorker.addEventListener("controllerchange", done, { once: true }),
      );
    }
  });
  await context.setOffline(true);
  await page.reload();
  await expect(page.locator("body[data-ready]")).toBeAttached();
  await typeProgram(page, "        mov r1 #7");
  await page.keyboard.press("F3");
  await expect(page.getByRole("button", { name: "Step", exact: true })).toBeEnabled();
  await page.keyboard.press("F7");
  await expect.poll(async () => (await lines(page, "Registers"))[1]).toBe("R1  7");
  // The help comes from the cache too.
  await page.keyboard.press("F1");
  await expect(page.getByRole("heading", { name: "The Korin instruction set" })).toBeVisible();
});

test("the manifest names the app and its icon", async ({ workbench: page, site }) => {
  const href = await page.locator('link[rel="manifest"]').getAttribute("href");
  const manifest = await (await page.request.get(new URL(href!, site).href)).json();
  expect(manifest).toMatchObject({ short_name: "Korin", display: "standalone", start_url: "./" });
  const icon = await page.request.get(new URL(manifest.icons[0].src, site).href);
  expect(icon.ok()).toBe(true);
});
