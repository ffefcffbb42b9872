// The tabbed panel beside the LCD: the Program and Memory views, Help with the examples, and
// the Tests tab.

import { ask } from "./dialogs";
import type { SourceEditor } from "./editor";
import type { MachineClient } from "./machine";
import type { View } from "./protocol";
import { fromFileBytes } from "./text";

export type Tab = "program" | "memory" | "help" | "tests";

interface Example {
  name: string;
  tests: string | null;
}

const tabIds: Record<Tab, string> = {
  program: "tabProgram",
  memory: "tabMemory",
  help: "tabHelp",
  tests: "tabTests",
};

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

export class SidePanel {
  private helpLoaded = false;
  /// The example last loaded, whose tests the Tests tab offers.
  example: Example | null = null;
  private exampleText: string | null = null;

  constructor(
    readonly machine: MachineClient,
    readonly editor: SourceEditor,
    private readonly replaceSource: (text: string) => void,
  ) {
    const tabs = Object.keys(tabIds) as Tab[];
    for (const tab of tabs) {
      const button = byId(tabIds[tab]);
      button.addEventListener("click", () => this.show(tab));
      button.addEventListener("keydown", (event) => {
        const step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
        if (step !== 0) {
          const next = tabs[(tabs.indexOf(tab) + step + tabs.length) % tabs.length]!;
          this.show(next);
          byId(tabIds[next]).focus();
        }
      });
    }
  }

  show(tab: Tab): void {
    for (const [name, id] of Object.entries(tabIds)) {
      const button = byId(id);
      const selected = name === tab;
      button.setAttribute("aria-selected", String(selected));
      button.tabIndex = selected ? 0 : -1;
      byId(button.getAttribute("aria-controls")!).hidden = !selected;
    }
    if (tab === "help") {
      void this.loadHelp();
    }
  }

  private async loadHelp(): Promise<void> {
    if (this.helpLoaded) {
      return;
    }
    this.helpLoaded = true;
    const [help, examples] = await Promise.all([
      fetch("help.html").then((response) => response.text()),
      fetch("examples/index.json").then((response) => response.json() as Promise<Example[]>),
    ]);
    byId("help").innerHTML = help;
    byId("examples").replaceChildren(
      ...examples.map((example) => {
        const item = document.createElement("li");
        const button = document.createElement("button");
        button.textContent = example.name;
        button.title = `Loads the example ${example.name} into the source`;
        button.addEventListener("click", () => void this.loadExample(example));
        item.append(button);
        return item;
      }),
    );
  }

  private async loadExample(example: Example): Promise<void> {
    const response = await fetch(`examples/${example.name}.txt`);
    const text = fromFileBytes(new Uint8Array(await response.arrayBuffer()));
    const current = this.editor.text;
    if (current.trim() !== "" && current !== this.exampleText && current !== text) {
      const answer = await ask(
        "Korin",
        `Replace the source in the editor with the example ${example.name}?`,
        ["Replace", "Cancel"],
      );
      if (answer !== "Replace") {
        return;
      }
    }
    this.replaceSource(text);
    this.example = example;
    this.exampleText = text;
  }

  update(_view: View): void {}
}
