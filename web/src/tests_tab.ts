// The Tests tab: a test file (with the pictures it names) runs on the editor's program through
// the core's grading, with the results korin-cli test gives.

import type { GradedCase, GradeReport } from "../../src/web/korin";
import { loadedKorin } from "./korin";
import type { MachineClient } from "./machine";
import { fromFileBytes, toCoreText } from "./text";

interface TestFile {
  name: string;
  text: string;
  images: Record<string, Uint8Array>;
}

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

/// The grey levels of a PNG picture, read without colour management so the levels stay as
/// stored.
async function greyLevels(blob: Blob): Promise<Uint8Array> {
  const bitmap = await createImageBitmap(blob, {
    colorSpaceConversion: "none",
    premultiplyAlpha: "none",
  });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext("2d")!;
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const grey = new Uint8Array(bitmap.width * bitmap.height);
  for (let n = 0; n < grey.length; ++n) {
    grey[n] = rgba[n * 4]!;
  }
  return grey;
}

export class TestsTab {
  private file: TestFile | null = null;

  constructor(
    private readonly machine: MachineClient,
    private readonly source: () => string,
    private readonly exampleTests: () => string | null,
  ) {
    const input = byId<HTMLInputElement>("testsFile");
    byId("testsOpen").addEventListener("click", () => input.click());
    input.addEventListener("change", () => {
      const files = [...(input.files ?? [])];
      input.value = "";
      void this.openFiles(files);
    });
    byId("testsExample").addEventListener("click", () => void this.openExample());
    byId("testsRun").addEventListener("click", () => void this.run());
  }

  private note(text: string): void {
    byId("testsNote").textContent = text;
  }

  private use(file: TestFile | null): void {
    this.file = file;
    byId<HTMLButtonElement>("testsRun").disabled = file === null;
    byId("testsResults").replaceChildren();
    if (file) {
      this.note(`${file.name}: ready to run on the program in the editor`);
    }
  }

  private async openFiles(files: File[]): Promise<void> {
    const tests = files.filter((file) => file.name.toLowerCase().endsWith(".toml"));
    if (tests.length !== 1) {
      this.use(null);
      this.note("Choose one test file (.toml), with the pictures it names.");
      return;
    }
    const text = fromFileBytes(new Uint8Array(await tests[0]!.arrayBuffer()));
    const images: Record<string, Uint8Array> = {};
    for (const file of files.filter((file) => file !== tests[0])) {
      try {
        images[file.name] = await greyLevels(file);
      } catch {
        this.use(null);
        this.note(`cannot read ${file.name}: not a PNG picture`);
        return;
      }
    }
    this.use({ name: tests[0]!.name, text, images });
  }

  private async openExample(): Promise<void> {
    const name = this.exampleTests();
    if (!name) {
      this.use(null);
      this.note("Load an example from the Help tab first: its tests come with it.");
      return;
    }
    const text = await (await fetch(`examples/${name}`)).text();
    const images: Record<string, Uint8Array> = {};
    for (const image of loadedKorin().testImages(text, name)) {
      images[image] = await greyLevels(await (await fetch(`examples/${image}`)).blob());
    }
    this.use({ name, text, images });
  }

  private async run(): Promise<void> {
    if (!this.file) {
      return;
    }
    const report = await this.machine.ask<GradeReport | { error: string }>({
      op: "grade",
      source: toCoreText(this.source()),
      tests: this.file.text,
      testFile: this.file.name,
      images: this.file.images,
    });
    if ("error" in report) {
      this.note(report.error);
      byId("testsResults").replaceChildren();
      return;
    }
    const passed = report.tests.filter((test) => test.status === "passed").length;
    this.note(
      `${this.file.name}: ${passed} passed, ${report.tests.length - passed} failed; ` +
        `${report.score} of ${report.max_score} points`,
    );
    const hint = document.createElement("p");
    hint.className = "hint";
    hint.textContent = "Double-click a case (or Enter on it) to run it again in the debugger.";
    byId("testsResults").replaceChildren(
      hint,
      ...report.tests.map((test, index) => this.result(test, index)),
    );
  }

  /// Runs a case again in the debugger, as a double-click on a case in the window does: the
  /// editor's program assembled, the case's inputs given at step 0, the words run up to where
  /// the case's run ended, so the timeline and Step Back reach every step of it.
  private debug(index: number): void {
    if (!this.file) {
      return;
    }
    this.machine.send({
      op: "runCase",
      source: toCoreText(this.source()),
      tests: this.file.text,
      testFile: this.file.name,
      images: this.file.images,
      index,
    });
  }

  private result(test: GradedCase, index: number): HTMLElement {
    const box = document.createElement("section");
    box.className = `case ${test.status === "passed" ? "pass" : "fail"}`;
    box.tabIndex = 0;
    box.title = "Double-click (or Enter) to run this case again in the debugger";
    box.addEventListener("dblclick", () => this.debug(index));
    box.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && event.target === box) {
        event.preventDefault();
        this.debug(index);
      }
    });
    const title = document.createElement("h3");
    title.textContent = test.text.line;
    box.append(title);
    if (test.text.details.length > 0) {
      const list = document.createElement("ul");
      list.setAttribute("aria-label", "What differed");
      list.append(
        ...test.text.details.map((line) => {
          const item = document.createElement("li");
          item.textContent = line;
          return item;
        }),
      );
      box.append(list);
    }
    if (test.lcdDiff) {
      const canvas = document.createElement("canvas");
      canvas.width = 256;
      canvas.height = 256;
      canvas.setAttribute("role", "img");
      canvas.setAttribute("aria-label", "LCD difference");
      const context = canvas.getContext("2d")!;
      const image = context.createImageData(256, 256);
      for (let n = 0; n < 65536; ++n) {
        image.data.set(test.lcdDiff.subarray(n * 3, n * 3 + 3), n * 4);
        image.data[n * 4 + 3] = 255;
      }
      context.putImageData(image, 0, 0);
      box.append(canvas);
    }
    return box;
  }
}
