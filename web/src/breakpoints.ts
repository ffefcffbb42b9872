// The Breakpoints box: a condition and a hit count for each breakpoint of the editor, and the
// watchpoints on data addresses (an LCD pixel is one), with or without a value. The session
// reads the conditions and says why one cannot be used; the box only gathers them.

import type { BreakpointAnswer, BreakpointSetting, Watchpoint } from "../../src/web/korin";

function element<T extends HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

interface WatchRow {
  first: string;
  last: string;
  value: string;
}

export interface BreakpointsHooks {
  /// The breakpoint lines the editor has.
  lines(): number[];
  /// Gives the session the breakpoints; resolves with its answer for each.
  apply(settings: BreakpointSetting[]): Promise<BreakpointAnswer[]>;
  watch(watches: Watchpoint[]): void;
  /// The address a field means in any literal form of the assembler, or null.
  parseAddress(text: string): number | null;
}

export class BreakpointsBox {
  private readonly box = element<HTMLDialogElement>("breakpointsBox");
  private readonly conditions = new Map<number, { condition: string; hitCondition: string }>();
  private watches: WatchRow[] = [];
  private answers: BreakpointAnswer[] = [];
  /// The watchpoints the session has.
  watching: Watchpoint[] = [];

  constructor(private readonly hooks: BreakpointsHooks) {
    element("addWatch").addEventListener("click", () => {
      this.readWatchRows();
      this.watches.push({ first: "", last: "", value: "" });
      this.drawWatches();
      this.box.querySelector<HTMLInputElement>("#watchRows tr:last-child input")?.focus();
    });
    element("breakpointsApply").addEventListener("click", () => void this.applyFields());
  }

  /// The settings of the editor's breakpoints with their conditions.
  settings(): BreakpointSetting[] {
    return this.hooks.lines().map((line) => ({ line, ...this.conditions.get(line) }));
  }

  /// The editor's breakpoints changed: conditions of lines without one go.
  async breakpointsChanged(): Promise<void> {
    const lines = new Set(this.hooks.lines());
    for (const line of this.conditions.keys()) {
      if (!lines.has(line)) {
        this.conditions.delete(line);
      }
    }
    this.answers = await this.hooks.apply(this.settings());
    if (this.box.open) {
      this.drawBreakpoints();
    }
  }

  /// Opens the box, with the field of `line`'s condition focused when given.
  open(line = 0): void {
    this.drawBreakpoints();
    this.drawWatches();
    element("watchError").textContent = "";
    this.box.showModal();
    const focus =
      this.box.querySelector<HTMLInputElement>(`input[data-line="${line}"]`) ??
      this.box.querySelector<HTMLInputElement>("input");
    focus?.focus();
  }

  private drawBreakpoints(): void {
    const lines = this.hooks.lines();
    element("noBreakpoints").hidden = lines.length > 0;
    const answers = new Map(this.answers.map((answer) => [answer.line, answer]));
    element("breakpointRows").replaceChildren(
      ...lines.map((line) => {
        const kept = this.conditions.get(line);
        const row = document.createElement("tr");
        const name = document.createElement("th");
        name.scope = "row";
        name.textContent = `Line ${line}`;
        const field = (value: string, label: string, part: string) => {
          const cell = document.createElement("td");
          const input = document.createElement("input");
          input.value = value;
          input.dataset["line"] = String(line);
          input.dataset["part"] = part;
          input.spellcheck = false;
          input.setAttribute("aria-label", `${label} of line ${line}`);
          cell.append(input);
          return cell;
        };
        const note = document.createElement("td");
        note.className = "error";
        note.textContent = answers.get(line)?.message ?? "";
        row.append(
          name,
          field(kept?.condition ?? "", "Condition", "condition"),
          field(kept?.hitCondition ?? "", "Hit count", "hitCondition"),
          note,
        );
        return row;
      }),
    );
  }

  private drawWatches(): void {
    element("watchRows").replaceChildren(
      ...this.watches.map((watch, index) => {
        const row = document.createElement("tr");
        const field = (part: keyof WatchRow, label: string) => {
          const cell = document.createElement("td");
          const input = document.createElement("input");
          input.value = watch[part];
          input.dataset["watch"] = String(index);
          input.dataset["part"] = part;
          input.spellcheck = false;
          input.setAttribute("aria-label", `${label} of watchpoint ${index + 1}`);
          cell.append(input);
          return cell;
        };
        const remove = document.createElement("button");
        remove.type = "button";
        remove.textContent = "Remove";
        remove.setAttribute("aria-label", `Remove watchpoint ${index + 1}`);
        remove.addEventListener("click", () => {
          this.readWatchRows();
          this.watches.splice(index, 1);
          this.drawWatches();
        });
        const cell = document.createElement("td");
        cell.append(remove);
        row.append(
          field("first", "Address"),
          field("last", "Last address"),
          field("value", "Value"),
          cell,
        );
        return row;
      }),
    );
  }

  private readWatchRows(): void {
    for (const input of this.box.querySelectorAll<HTMLInputElement>("input[data-watch]")) {
      const watch = this.watches[Number(input.dataset["watch"])]!;
      watch[input.dataset["part"] as keyof WatchRow] = input.value.trim();
    }
  }

  private async applyFields(): Promise<void> {
    for (const input of this.box.querySelectorAll<HTMLInputElement>("input[data-line]")) {
      const line = Number(input.dataset["line"]);
      const kept = this.conditions.get(line) ?? { condition: "", hitCondition: "" };
      kept[input.dataset["part"] as "condition" | "hitCondition"] = input.value.trim();
      this.conditions.set(line, kept);
    }
    this.readWatchRows();
    const watches: Watchpoint[] = [];
    for (const [index, row] of this.watches.entries()) {
      const first = this.hooks.parseAddress(row.first);
      const last = row.last === "" ? first : this.hooks.parseAddress(row.last);
      const value = row.value === "" ? null : this.hooks.parseAddress(row.value);
      if (first === null || last === null || (row.value !== "" && value === null)) {
        element("watchError").textContent =
          `Watchpoint ${index + 1}: an address and a value are numbers as the assembler writes them`;
        return;
      }
      watches.push({ first: Math.min(first, last), last: Math.max(first, last), value });
    }
    element("watchError").textContent = "";
    this.watching = watches;
    this.hooks.watch(watches);
    this.answers = await this.hooks.apply(this.settings());
    this.drawBreakpoints();
    // A breakpoint the session cannot use keeps the box open with its reason.
    if (this.answers.every((answer) => answer.verified)) {
      this.box.close();
    }
  }
}
