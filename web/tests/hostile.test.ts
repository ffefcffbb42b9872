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

test("a link that cannot be taken says why, and one into an empty editor waits for a yes", async ({
  page,
  site,
}) => {
  const source = page.getByRole("textbox", { name: "Source" });
  // 64 MiB of blanks pack into a fragment of about 90 KB; a cut link no longer inflates.
  const huge = deflateRawSync(Buffer.alloc(64 << 20, " "), { level: 9 }).toString("base64url");
  const good = deflateRawSync(Buffer.from("linked  mov r1 #1")).toString("base64url");
  for (const { fragment, reason } of [
    { fragment: huge, reason: "larger than 1 MiB unpacked" },
    { fragment: good.slice(0, -4) + "!!", reason: "damaged" },
  ]) {
    await page.goto(`${site}#source=${fragment}`);
    const box = page.getByRole("dialog", { name: "Error!" });
    await expect(box).toContainText("Cannot open the shared link");
    await expect(box).toContainText(reason);
    await box.getByRole("button", { name: "OK" }).click();
    await expect(page.locator("body[data-ready]")).toBeAttached();
    await expect(source).toHaveText("");
  }

  // Nothing of a link is kept before it is accepted, also into an empty editor.
  await page.goto(`${site}#source=${good}`);
  const ask = page.getByRole("dialog", { name: "Korin" });
  await expect(ask).toContainText("Open it in the editor?");
  const kept = () =>
    page.evaluate(
      () =>
        new Promise<unknown>((resolve) => {
          const open = indexedDB.open("korin");
          open.onsuccess = () => {
            const db = open.result;
            if (!db.objectStoreNames.contains("kept")) {
              resolve(undefined);
              return;
            }
            const read = db.transaction("kept").objectStore("kept").get("source");
            read.onsuccess = () => resolve(read.result);
          };
        }),
    );
  expect(await kept()).toBe("");
  await ask.getByRole("button", { name: "Cancel" }).click();
  await expect(page.locator("body[data-ready]")).toBeAttached();
  await expect(source).toHaveText("");
  await page.goto(`${site}#source=${good}`);
  await page.getByRole("dialog", { name: "Korin" }).getByRole("button", { name: "Open" }).click();
  await expect(source).toHaveText("linked  mov r1 #1");
  await page.waitForFunction(() => document.body.dataset["kept"] === "true");
  expect(await kept()).toBe("linked  mov r1 #1");
});
