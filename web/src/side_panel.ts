// The tabbed panel beside the LCD: the Program and Memory views, Help with the examples, and
// the Tests tab.

import { ask, tell } from "./dialogs";
import type { SourceEditor } from "./editor";
import type { MachineClient } from "./machine";
import type { Base, MemoryRow, ProgramRow, View } from "./protocol";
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

function cell(text: string, className = ""): HTMLTableCellElement {
  const td = document.createElement("td");
  td.textContent = text;
  td.className = className;
  return td;
}

/// The memory view shows only the rows in sight of its 65536, asked from the worker as it
/// scrolls.
const kRowHeight = 20;
const kAddresses = 65536;

export class SidePanel {
  private helpLoaded = false;
  /// The example last loaded, whose tests the Tests tab offers.
  example: Example | null = null;
  private exampleText: string | null = null;
  private view: View | null = null;
  private programRows: ProgramRow[] = [];
  /// The text of the last Assemble (the page sets it), and the lines of the one the rows are of:
  /// while a box of that assembly is open, the rows of the one before stay beside their lines.
  assembledText = "";
  private rowsLines: string[] = [];
  private pcRow: HTMLTableRowElement | null = null;
  private scrolledTo: HTMLTableRowElement | null = null;
  private rowsStale = true;
  private tab: Tab = "program";
  private memoryFirst = -1;

  constructor(
    readonly machine: MachineClient,
    readonly editor: SourceEditor,
    private readonly replaceSource: (text: string) => void,
    private readonly parseAddress: (text: string) => number | null,
    private readonly base: () => Base,
  ) {
    byId("programView").addEventListener("dblclick", (event) => {
      const row = (event.target as HTMLElement).closest("tr");
      const line = Number(row?.dataset["line"] ?? 0);
      if (line > 0) {
        this.editor.toggleBreakpoint(line);
      }
    });
    const scroll = byId("memoryScroll");
    scroll.addEventListener("scroll", () => void this.showMemory());
    const memory = byId("memoryView");
    memory.addEventListener("dblclick", (event) => this.editData(event.target));
    memory.addEventListener("keydown", (event) => {
      if (
        (event.key === "Enter" || event.key === "F2") &&
        !(event.target instanceof HTMLInputElement)
      ) {
        event.preventDefault();
        this.editData(event.target);
      }
    });
    byId<HTMLFormElement>("memoryGoTo").addEventListener("submit", (event) => {
      event.preventDefault();
      const text = byId<HTMLInputElement>("memoryAddress").value;
      const address = this.parseAddress(text);
      byId("memoryProblem").textContent = address === null ? `"${text}" is no address` : "";
      if (address !== null) {
        scroll.scrollTop = address * kRowHeight;
        void this.showMemory();
      }
    });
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
    this.tab = tab;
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
    this.refresh();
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

  /// A new view of the machine; `programChanged` after an Assemble or a change of base. The
  /// page calls this at most once a frame.
  update(view: View, programChanged: boolean): void {
    this.rowsStale ||= programChanged;
    this.view = view;
    this.memoryFirst = -1;
    this.refresh();
  }

  /// The breakpoints changed: their marks in the program view follow.
  breakpointsChanged(): void {
    this.showProgram();
  }

  private refresh(): void {
    if (this.tab === "program") {
      void this.loadProgram();
    } else if (this.tab === "memory") {
      void this.showMemory();
    }
  }

  private async loadProgram(): Promise<void> {
    if (this.rowsStale) {
      this.rowsStale = false;
      const lines = this.assembledText.split("\n");
      this.programRows = await this.machine.ask<ProgramRow[]>({ op: "programRows" });
      this.rowsLines = lines;
      this.showProgram();
    } else {
      this.showPc();
    }
  }

  private showProgram(): void {
    const marks = new Set(this.editor.breakpointLines());
    const body = byId("programView").querySelector("tbody")!;
    body.replaceChildren(
      ...this.programRows.map((row) => {
        const tr = document.createElement("tr");
        tr.dataset["line"] = String(row.line);
        tr.append(
          cell(marks.has(row.line) ? "\u25cf" : "", "mark"),
          cell(row.address),
          cell(row.word),
          cell(row.instruction),
          cell(row.line > 0 ? String(row.line) : ""),
          cell(this.rowsLines[row.line - 1] ?? "", "source-cell"),
        );
        return tr;
      }),
    );
    this.pcRow = null;
    this.scrolledTo = null;
    this.showPc();
  }

  /// Tints the row of PC; the view scrolls to it only when PC is on another row than the one
  /// it last scrolled to and the tab is in sight, so a run costs a class change a frame.
  private showPc(): void {
    const pc = this.view?.pcAddress ?? -1;
    const row = byId("programView").querySelector("tbody")!.rows[pc] ?? null;
    if (row !== this.pcRow) {
      this.pcRow?.classList.remove("pc");
      row?.classList.add("pc");
      this.pcRow = row;
    }
    const panel = byId("programPanel");
    if (!row || row === this.scrolledTo || panel.hidden) {
      return;
    }
    this.scrolledTo = row;
    // Only the panel scrolls, never the page around it.
    const room = panel.getBoundingClientRect();
    const head = byId<HTMLTableElement>("programView").tHead?.getBoundingClientRect().height ?? 0;
    const box = row.getBoundingClientRect();
    if (box.top < room.top + head) {
      panel.scrollTop -= room.top + head - box.top;
    } else if (box.bottom > room.bottom) {
      panel.scrollTop += box.bottom - room.bottom;
    }
  }

  /// A data word given by hand in its cell of the Memory view, at step 0 as korin-cli's
  /// inputs are; at another step the session's refusal goes to the status line.
  private editData(target: EventTarget | null): void {
    const cell = (target as HTMLElement | null)?.closest<HTMLTableCellElement>("td.value");
    if (!cell || cell.querySelector("input")) {
      return;
    }
    if (!this.view?.inputs) {
      this.machine.send({ op: "inputRefusal" });
      return;
    }
    const address = Number(cell.dataset["address"]);
    const field = document.createElement("input");
    field.className = "inputField";
    // As a literal of its base, which the field reads back.
    field.value = { dec: "", hex: "&", bin: "%" }[this.base()] + (cell.textContent ?? "");
    field.spellcheck = false;
    field.setAttribute(
      "aria-label",
      `Data word ${cell.previousElementSibling?.textContent} at step 0`,
    );
    cell.replaceChildren(field);
    let done = false;
    const finish = (give: boolean) => {
      if (done) {
        return;
      }
      done = true;
      const text = field.value.trim();
      const value = give ? this.parseAddress(text) : null;
      field.remove();
      this.memoryFirst = -1;
      if (value !== null) {
        this.machine.send({ op: "dataInput", address, value });
      } else {
        void this.showMemory();
        if (give) {
          void tell(
            "Error!",
            `'${text}' is no word: a number from 0 to 65535 (4096, &1000, %1000)`,
          );
        }
      }
      cell.focus();
    };
    field.addEventListener("keydown", (event) => {
      if (event.key === "Enter" || event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        finish(event.key === "Enter");
      }
    });
    field.addEventListener("blur", () => finish(field.value.trim() !== cell.dataset["shown"]));
    cell.dataset["shown"] = field.value;
    field.focus();
    field.select();
  }

  private async showMemory(): Promise<void> {
    const scroll = byId("memoryScroll");
    const first = Math.max(0, Math.floor(scroll.scrollTop / kRowHeight) - 5);
    const count = Math.ceil(scroll.clientHeight / kRowHeight) + 10;
    if (first === this.memoryFirst) {
      return;
    }
    this.memoryFirst = first;
    const rows = await this.machine.ask<MemoryRow[]>({ op: "memoryRows", first, count });
    if (first !== this.memoryFirst) {
      return;
    }
    if (byId("memoryView").querySelector("input")) {
      // A word being given keeps its field until it is given or dropped.
      return;
    }
    const stored = this.view?.lastStore ?? -1;
    const body = byId("memoryView").querySelector("tbody")!;
    const focused = body.contains(document.activeElement)
      ? (document.activeElement as HTMLElement).dataset["address"]
      : undefined;
    const top = document.createElement("tr");
    top.style.height = `${first * kRowHeight}px`;
    const bottom = document.createElement("tr");
    bottom.style.height = `${Math.max(0, kAddresses - first - rows.length) * kRowHeight}px`;
    body.replaceChildren(
      top,
      ...rows.map((row, index) => {
        const tr = document.createElement("tr");
        tr.style.height = `${kRowHeight}px`;
        if (first + index === stored) {
          tr.className = "stored";
        }
        const value = cell(row.value, "value");
        value.dataset["address"] = String(first + index);
        value.tabIndex = 0;
        tr.append(cell(row.address), value, cell(row.grey));
        return tr;
      }),
      bottom,
    );
    if (focused !== undefined) {
      body.querySelector<HTMLElement>(`td[data-address="${focused}"]`)?.focus();
    }
  }
}
