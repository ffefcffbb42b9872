// Download, Save As and Open..., share links, and the text kept across a reload.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chooseFile, downloads, expect, test, typeProgram } from "./fixtures";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const cli = resolve(process.env["KORIN_CLI"] ?? join(root, "build/bin/korin-cli"));

test("Download gives the bytes korin-cli asm writes", async ({ workbench: page }) => {
  const dir = mkdtempSync(join(tmpdir(), "korin-web-"));
  // Windows-1252 text, CR LF lines, an org gap of fill words and a label reference.
  const source = "        org #2\r\nstart   mov r1 #200    ' caf\u00e9\r\n        b start\r\n";
  const file = join(dir, "prog.txt");
  execFileSync("bash", [
    "-c",
    `printf '%s' "$1" | iconv -f utf-8 -t cp1252 > "$2"`,
    "_",
    source,
    file,
  ]);
  execFileSync(cli, ["asm", file, "-o", dir]);

  await typeProgram(page, source.replace(/\r\n/g, "\n"));
  await page.getByRole("button", { name: "Assemble", exact: true }).click();
  const download = page.getByRole("button", { name: "Download", exact: true });
  await expect(download).toBeEnabled();
  const files = await downloads(page, 3, () => download.click());
  expect(files.map((f) => f.name).sort()).toEqual(["progH.bin", "progL.bin", "progbin.txt"]);
  for (const { name, bytes } of files) {
    expect(bytes.equals(readFileSync(join(dir, name))), name).toBe(true);
  }
});

test("Save As writes Windows-1252 with CR LF, Open... reads it back", async ({
  workbench: page,
}) => {
  await typeProgram(page, "x  mov r1 #1 ' \u00e9\u20ac\n   b x");
  const [saved] = await downloads(page, 1, () =>
    page.getByRole("button", { name: "Save As..." }).click(),
  );
  expect(saved!.name).toBe("program.txt");
  expect([...saved!.bytes]).toEqual([
    ...Buffer.from("x  mov r1 #1 ' "),
    0xe9,
    0x80,
    ...Buffer.from("\r\n   b x"),
  ]);

  await typeProgram(page, "");
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Open..." }).click();
  await (await chooser).setFiles({ name: "in.txt", mimeType: "text/plain", buffer: saved!.bytes });
  await expect(page.getByRole("textbox", { name: "Source" })).toHaveText(
    "x  mov r1 #1 ' \u00e9\u20ac   b x",
  );
});

test("a binary or oversized file is refused and the text stays", async ({ workbench: page }) => {
  await typeProgram(page, "  mov r1 #1");
  const dir = mkdtempSync(join(tmpdir(), "korin-web-"));
  const cases = [
    { buffer: Buffer.from([0x4d, 0x5a, 0x00, 0x01]), reason: "Not a text file" },
    {
      buffer: Buffer.alloc(64 * 1024 * 1024 + 1, 0x20),
      reason: "File too large (the limit is 64 MiB)",
    },
  ];
  for (const { buffer, reason } of cases) {
    // Larger files than Playwright passes as bytes go by their path.
    const file = join(dir, "bad.bin");
    writeFileSync(file, buffer);
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Open..." }).click();
    await (await chooser).setFiles(file);
    const box = page.getByRole("dialog", { name: "Error!" });
    await expect(box).toContainText(`Cannot read bad.bin\n${reason}`);
    await box.getByRole("button", { name: "OK" }).click();
    await expect(page.getByRole("textbox", { name: "Source" })).toHaveText("  mov r1 #1");
  }
});

test("the text is kept across a reload, and a shared link asks before replacing it", async ({
  workbench: page,
  site,
}) => {
  await typeProgram(page, "kept    mov r1 #1");
  await page.waitForFunction(() => document.body.dataset["kept"] === "true");
  await page.reload();
  await expect(page.getByRole("textbox", { name: "Source" })).toHaveText("kept    mov r1 #1");

  await page.getByRole("button", { name: "Share" }).click();
  const box = page.getByRole("dialog", { name: "Korin" });
  await expect(box).toContainText(site);
  const shared = (await box.locator("p").textContent())!.split("\n").pop()!;
  await box.getByRole("button", { name: "OK" }).click();

  await typeProgram(page, "mine    mov r2 #2");
  await page.waitForFunction(() => document.body.dataset["kept"] === "true");
  for (const { answer, text } of [
    { answer: "Keep mine", text: "mine    mov r2 #2" },
    { answer: "Replace", text: "kept    mov r1 #1" },
  ]) {
    await page.goto(shared);
    const ask = page.getByRole("dialog", { name: "Korin" });
    await ask.getByRole("button", { name: answer }).click();
    await expect(page.getByRole("textbox", { name: "Source" })).toHaveText(text);
    expect(page.url()).not.toContain("#");
  }
});

test("of two tabs one keeps the source, and the other takes over once it is closed", async ({
  workbench: first,
  context,
  site,
}) => {
  await typeProgram(first, "first   mov r1 #1");
  await first.waitForFunction(() => document.body.dataset["kept"] === "true");
  const second = await context.newPage();
  await second.goto(site);
  await expect(second.locator("body[data-ready]")).toBeAttached();
  const source = second.getByRole("textbox", { name: "Source" });
  await expect(source).toHaveText("first   mov r1 #1");
  await expect(second.getByRole("alert")).toContainText("open in another tab");
  await typeProgram(second, "second  mov r2 #2");
  await typeProgram(first, "first   mov r3 #3");
  await first.waitForFunction(() => document.body.dataset["kept"] === "true");

  await first.close();
  const ask = second.getByRole("dialog", { name: "Korin" });
  await expect(ask).toContainText("The other tab that kept the source was closed");
  await ask.getByRole("button", { name: "Keep this tab's" }).click();
  await expect(second.getByRole("alert")).toBeHidden();
  await second.waitForFunction(() => document.body.dataset["kept"] === "true");
  await second.reload();
  await expect(source).toHaveText("second  mov r2 #2");
});

test("Open asks to save changes first, as the window does", async ({ workbench: page }) => {
  const source = page.getByRole("textbox", { name: "Source" });
  const open = (text: string) => chooseFile(page, "Open...", "in.txt", text);
  for (const { answer, text, saved } of [
    { answer: "Cancel", text: "mine    mov r1 #1", saved: false },
    { answer: "Discard", text: "opened  mov r2 #2", saved: false },
    { answer: "Save", text: "opened  mov r2 #2", saved: true },
  ]) {
    await typeProgram(page, "mine    mov r1 #1");
    await open("opened  mov r2 #2");
    const box = page.getByRole("dialog", { name: "Korin" });
    await expect(box).toContainText("Save changes to program.txt?");
    const download = saved ? page.waitForEvent("download") : null;
    await box.getByRole("button", { name: answer }).click();
    await expect(source).toHaveText(text);
    if (download) {
      expect((await download).suggestedFilename()).toBe("program.txt");
    }
  }
  // The opened text unchanged: another Open asks nothing.
  await open("again   mov r3 #3");
  await expect(source).toHaveText("again   mov r3 #3");
});
