// "Explain this word": the picture of what the word at PC does in the data path, above the
// Program view; a click on a row of the view shows that row's word instead, until the machine
// moves again. The module draws it (the same SVG as the window's Explain tab and the editor
// extension's panel); the page only places it, in the page's theme.

import type { MachineClient } from "./machine";
import type { View } from "./protocol";

function theme(): "light" | "dark" {
  return document.documentElement.dataset["theme"] === "dark" ? "dark" : "light";
}

export class WordPicture {
  private asked = 0;
  /// The program address shown, -1 for the word at PC.
  private address = -1;

  constructor(
    private readonly machine: MachineClient,
    private readonly box: HTMLDetailsElement,
    private readonly picture: HTMLElement,
  ) {
    box.addEventListener("toggle", () => this.draw());
    const rows = document.getElementById("programView")!.querySelector("tbody")!;
    rows.addEventListener("click", (event) => {
      const row = (event.target as HTMLElement).closest("tr");
      if (row) {
        this.address = row.sectionRowIndex; // a row per word, from address 0
        this.draw();
      }
    });
    new MutationObserver(() => this.draw()).observe(document.documentElement, {
      attributes: true,
      attributeFilter: ["data-theme"],
    });
  }

  /// Every view the worker sends may stand at another word or state.
  update(_view: View): void {
    this.address = -1;
    this.draw();
  }

  private draw(): void {
    if (!this.box.open) {
      return;
    }
    const asked = ++this.asked;
    void this.machine
      .ask<string>({ op: "wordPicture", address: this.address, theme: theme() })
      .then((svg) => {
        if (asked !== this.asked) {
          return; // a later view asked again
        }
        const parsed = new DOMParser().parseFromString(svg, "image/svg+xml").documentElement;
        this.picture.replaceChildren(document.importNode(parsed, true));
      });
  }
}
