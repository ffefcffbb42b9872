// Open... with the encoding a file looks like, the output files in one archive, and programs
// kept in the browser under names.
import { unzipSync } from "fflate";
import { chooseFile, downloads, expect, test, typeProgram } from "./fixtures";

test("Open offers UTF-8 for a file that looks like it, as korin-cli's --encoding reads it", async ({
  workbench: page,
}) => {
  const source = page.getByRole("textbox", { name: "Source" });
  const utf8 = "start   mov r1 #1 ' k\u00e4se \u20ac \u2192\nend     b end";
  const choose = async (answer: string) => {
    const box = page.getByRole("dialog", { name: "Korin" });
    await expect(box).toContainText(
      "utf.txt looks like UTF-8. Read it as UTF-8, or as Windows-1252",
    );
    await box.getByRole("button", { name: answer, exact: true }).click();
  };
  const openUtf8 = () => chooseFile(page, "Open...", "utf.txt", "\ufeff" + utf8);
  for (const { before, answer, text } of [
    { before: "mine", answer: "Cancel", text: "mine" },
    // Read as Windows-1252, each byte its own character: the byte order mark too.
    {
      before: "",
      answer: "Windows-1252",
      text: "\u00ef\u00bb\u00bfstart   mov r1 #1 ' k\u00c3\u00a4se",
    },
    { before: "", answer: "UTF-8", text: "start   mov r1 #1 ' k\u00e4se \u20ac ?end     b end" },
  ]) {
    await typeProgram(page, before);
    await openUtf8();
    await choose(answer);
    await expect(source).toContainText(text);
  }
  await expect(page.getByLabel("Status line")).toHaveText("Opened utf.txt as UTF-8");
  await page.getByRole("button", { name: "Assemble", exact: true }).click();
  await expect(page.locator("#timelineCaption")).toHaveText("step 0 of 0");

  // UTF-16 is refused, the text kept.
  await chooseFile(page, "Open...", "wide.txt", "\ufeffmov", "utf16le");
  const box = page.getByRole("dialog", { name: "Error!" });
  await expect(box).toContainText("Cannot read wide.txt\nThe file looks like UTF-16");
  await box.getByRole("button", { name: "OK" }).click();
  await expect(source).toContainText("' k\u00e4se \u20ac ?");
});

test("Download ZIP gives the three files of Download in one archive, the same bytes each time", async ({
  workbench: page,
}) => {
  await typeProgram(page, "start   mov r1 #200\n        b start");
  await page.getByRole("button", { name: "Assemble", exact: true }).click();
  const zip = page.getByRole("button", { name: "Download ZIP" });
  await expect(zip).toBeEnabled();
  const [archive] = await downloads(page, 1, () => zip.click());
  const [again] = await downloads(page, 1, () => zip.click());
  expect(archive!.name).toBe("program.zip");
  expect(again!.bytes.equals(archive!.bytes)).toBe(true);
  const separate = await downloads(page, 3, () =>
    page.getByRole("button", { name: "Download", exact: true }).click(),
  );
  const entries = unzipSync(new Uint8Array(archive!.bytes));
  expect(Object.keys(entries)).toEqual(["progH.bin", "progL.bin", "progbin.txt"]);
  for (const { name, bytes } of separate) {
    expect(Buffer.from(entries[name]!).equals(bytes), name).toBe(true);
  }
});

test("programs kept under names: saved, opened, renamed and deleted; a full storage loses nothing", async ({
  workbench: page,
}) => {
  const source = page.getByRole("textbox", { name: "Source" });
  const box = page.getByRole("dialog", { name: "Programs kept in this browser" });
  const name = box.getByLabel("Save the editor's text as");
  const kept = box.getByRole("table", { name: "Kept programs" }).locator("tbody tr td:first-child");
  const problem = box.getByRole("alert");
  const programs = page.getByRole("button", { name: "Programs..." });

  await typeProgram(page, "first   mov r1 #1");
  await programs.click();
  await expect(box).toContainText("No programs are kept yet.");
  for (const [typed, said] of [
    ["   ", "Give the program a name"],
    ["x".repeat(101), "A name is at most 100 characters long"],
  ]) {
    await name.fill(typed!);
    await name.press("Enter");
    await expect(problem).toHaveText(said!);
  }
  await name.fill(" first ");
  await box.getByRole("button", { name: "Save", exact: true }).click();
  await expect(kept).toHaveText(["first"]);
  // Saved under that name: the editor holds no unsaved changes.
  await box.getByRole("button", { name: "Close" }).click();

  await typeProgram(page, "second  mov r2 #2");
  await programs.click();
  await box.getByRole("button", { name: "Open first" }).click();
  const ask = page.getByRole("dialog", { name: "Korin" });
  await expect(ask).toContainText("Save changes to program.txt?");
  await ask.getByRole("button", { name: "Discard" }).click();
  await expect(source).toHaveText("first   mov r1 #1");
  await expect(box).toBeHidden();

  // A rename keeps the program, also across a reload; the text the page keeps stays its own.
  await typeProgram(page, "third   mov r3 #3");
  await programs.click();
  await box.getByRole("button", { name: "Rename first" }).click();
  await box.getByLabel("New name of first").fill("renamed");
  await box.getByLabel("New name of first").press("Enter");
  await expect(kept).toHaveText(["renamed"]);
  await expect(page.locator("body[data-kept=true]")).toBeAttached();
  await page.reload();
  await expect(page.locator("body[data-ready]")).toBeAttached();
  await expect(source).toHaveText("third   mov r3 #3");
  await programs.click();
  await expect(kept).toHaveText(["renamed"]);

  // The browser's storage full: the save says so, and nothing changes.
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
  });
  await name.fill("fourth");
  await name.press("Enter");
  await expect(problem).toHaveText(
    "The browser's storage is full: fourth was not saved. Delete programs you no longer need, " +
      "or save the text with Save As.",
  );
  await expect(kept).toHaveText(["renamed"]);
  await expect(source).toHaveText("third   mov r3 #3");

  await box.getByRole("button", { name: "Delete renamed" }).click();
  await expect(ask).toContainText("Delete the kept program renamed?");
  await ask.getByRole("button", { name: "Delete" }).click();
  await expect(box).toContainText("No programs are kept yet.");
  await expect(kept).toHaveCount(0);
});
