// The page under its own Content-Security-Policy, and links made to exhaust it.
import { deflateRawSync } from "node:zlib";
import { test, expect, typeProgram } from "./fixtures";

test("the page works under its Content-Security-Policy and breaks none of it", async ({
  page,
  site,
}) => {
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { violations: string[] }).violations = seen;
    document.addEventListener("securitypolicyviolation", (event) =>
      seen.push(`${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  await page.goto(site);
  await expect(page.locator("body[data-ready]")).toBeAttached();
  const policy = await page
    .locator('meta[http-equiv="Content-Security-Policy"]')
    .getAttribute("content");
  expect(policy).toContain("default-src 'none'");
  await typeProgram(page, "loop    adds r1 r1 #1\n        str r1 r1\n        b loop");
  await page.getByRole("button", { name: "Assemble" }).click();
  await page.getByRole("button", { name: "Step", exact: true }).click();
  await page.getByRole("button", { name: "Run", exact: true }).click();
  await page.getByRole("button", { name: "Stop", exact: true }).click();
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeEnabled();
  for (const tab of ["Help", "Tests", "Memory", "Program"]) {
    await page.getByRole("tab", { name: tab }).click();
  }
  expect(
    await page.evaluate(() => (window as unknown as { violations: string[] }).violations),
  ).toEqual([]);
});

test("a link that unpacks to more than a program can hold is not taken", async ({ page, site }) => {
  // 64 MiB of blanks pack into a fragment of about 90 KB.
  const packed = deflateRawSync(Buffer.alloc(64 << 20, " "), { level: 9 });
  const fragment = packed.toString("base64url");
  await page.goto(`${site}#source=${fragment}`);
  await expect(page.locator("body[data-ready]")).toBeAttached();
  const source = page.getByRole("textbox", { name: "Source" });
  expect((await source.textContent())!.length).toBeLessThan(1 << 20);
  await typeProgram(page, "        mov r1 #1");
  await expect(source).toHaveText("        mov r1 #1");
});
