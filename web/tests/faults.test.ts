// Faults of the browser under the page: storage that refuses writes, a worker that dies, kept
// data that is no text.
import { test, expect, typeProgram } from "./fixtures";

test("a refused save says the work is not kept, offers Save As and keeps trying", async ({
  page,
  site,
}) => {
  await page.addInitScript(() => {
    // The quota runs out until the test frees it.
    const put = IDBObjectStore.prototype.put;
    const scope = window as unknown as { storageFull: boolean };
    scope.storageFull = true;
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args) {
      if (scope.storageFull) {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      }
      return put.apply(this, args);
    };
  });
  await page.goto(site);
  await expect(page.locator("body[data-ready]")).toBeAttached();
  await typeProgram(page, "lost    mov r1 #1");
  const alert = page.getByRole("alert");
  await expect(alert).toContainText("your work is not kept");
  await expect(page.locator("body")).toHaveAttribute("data-kept", "failed");
  const saved = page.waitForEvent("download");
  await alert.getByRole("button", { name: "Save As..." }).click();
  expect((await saved).suggestedFilename()).toBe("program.txt");

  await page.evaluate(() => ((window as unknown as { storageFull: boolean }).storageFull = false));
  await expect(page.locator("body")).toHaveAttribute("data-kept", "true", { timeout: 10_000 });
  await expect(alert).toBeHidden();
  await page.evaluate(() => ((window as unknown as { storageFull: boolean }).storageFull = true));
  await page.reload();
  await expect(page.getByRole("textbox", { name: "Source" })).toHaveText("lost    mov r1 #1");
});

test("a worker that dies mid-run is started again, says so and keeps the source", async ({
  workbench: page,
}) => {
  await typeProgram(page, "loop    adds r1 r1 #1\n        b loop");
  await page.getByRole("button", { name: "Assemble" }).click();
  await page.getByRole("button", { name: "Run", exact: true }).click();
  await expect(page.getByRole("button", { name: "Stop", exact: true })).toBeVisible();
  const [worker] = page.workers();
  void worker!.evaluate(() => close()).catch(() => {});
  const box = page.getByRole("dialog", { name: "Error!" });
  await expect(box).toContainText("was started again. The source is kept");
  await box.getByRole("button", { name: "OK" }).click();
  await expect(page.getByRole("button", { name: "Run", exact: true })).toBeVisible();
  await expect(page.getByRole("textbox", { name: "Source" })).toHaveText(
    "loop    adds r1 r1 #1        b loop",
  );
  await page.getByRole("button", { name: "Assemble" }).click();
  await page.getByRole("button", { name: "Step", exact: true }).click();
  await expect(page.getByRole("textbox", { name: "Registers", exact: true })).toContainText(
    "R1  1",
  );
});

for (const kept of [42, { text: "x" }, null]) {
  test(`kept data that is no text (${JSON.stringify(kept)}) is set aside with a message`, async ({
    page,
    site,
  }) => {
    await page.goto(`${site}manifest.webmanifest`);
    await page.evaluate(
      (value) =>
        new Promise<void>((resolve) => {
          const open = indexedDB.open("korin");
          open.onupgradeneeded = () => open.result.createObjectStore("kept");
          open.onsuccess = () => {
            const write = open.result.transaction("kept", "readwrite");
            write.objectStore("kept").put(value, "source");
            write.oncomplete = () => {
              open.result.close();
              resolve();
            };
          };
        }),
      kept,
    );
    await page.goto(site);
    const box = page.getByRole("dialog", { name: "Error!" });
    await expect(box).toContainText("cannot be read (it is no text)");
    await box.getByRole("button", { name: "OK" }).click();
    await expect(page.locator("body[data-ready]")).toBeAttached();
    await typeProgram(page, "        mov r1 #1");
    await page.waitForFunction(() => document.body.dataset["kept"] === "true");
    await page.reload();
    await expect(page.getByRole("textbox", { name: "Source" })).toHaveText("        mov r1 #1");
  });
}
