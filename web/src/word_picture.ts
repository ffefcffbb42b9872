// "Explain this word": the picture of what the word at PC does in the data path, above the
// Program view. The module draws it (the same SVG as the window's Explain tab and the editor
// extension's panel); the page only places it, in the page's theme.

import type { MachineClient } from "./machine";
import type { View } from "./protocol";

function theme(): "light" | "dark" {
  return document.documentElement.dataset["theme"] === "dark" ? "dark" : "light";
}

export class WordPicture {
  private asked = 0;

  constructor(
    private readonly machine: MachineClient,
    private readonly box: HTMLDetailsElement,
    private readonly picture: HTMLElement,
  ) {
    box.addEventListener("toggle", () => this.draw());
    new MutationObserver(() => this.draw()).observe(document.documentElement, {
      attributes: true,
      attributeFilter: ["data-theme"],
    });
  }

  /// Every view the worker sends may stand at another word or state.
  update(_view: View): void {
    this.draw();
  }

  private draw(): void {
    if (!this.box.open) {
      return;
    }
    const asked = ++this.asked;
    void this.machine
      .ask<string>({ op: "wordPicture", address: -1, theme: theme() })
      .then((svg) => {
        if (asked !== this.asked) {
          return; // a later view asked again
        }
        const parsed = new DOMParser().parseFromString(svg, "image/svg+xml").documentElement;
        this.picture.replaceChildren(document.importNode(parsed, true));
      });
  }
}
