// A register's value in every form the debugger knows, beside its line of the register display:
// on hover, and from the keyboard once the display has the focus (the arrow keys go from line to
// line, Escape hides it). The module writes each form.

import type { ValueForm } from "../../src/web/korin";

/// The forms, in the order shown, with their names.
const kForms: [ValueForm, string][] = [
  ["dec", "Decimal"],
  ["hex", "Hexadecimal"],
  ["bin", "Binary"],
  ["signed", "Signed"],
  ["grey", "Grey level"],
];

/// The names of the display's lines: R0 to R6, then PC.
const lineName = (line: number) => (line < 7 ? `R${line}` : "PC");

export class RegisterForms {
  private values: number[] = [];
  /// The line whose forms are shown, -1 for none.
  private line = -1;
  private readonly popover: HTMLElement;

  constructor(
    private readonly box: HTMLElement,
    private readonly text: (value: number, form: ValueForm) => string | null,
  ) {
    this.popover = document.createElement("div");
    this.popover.id = "valueForms";
    this.popover.className = "valueForms";
    this.popover.setAttribute("role", "tooltip");
    this.popover.hidden = true;
    document.body.append(this.popover);
    box.addEventListener("mouseover", (event) => {
      const row = (event.target as HTMLElement).closest(".display > div");
      const line = row ? [...box.children].indexOf(row) : -1;
      if (line >= 0 && line !== this.line) {
        this.show(line);
      }
    });
    box.addEventListener("mouseleave", () => {
      if (!box.contains(document.activeElement)) {
        this.hide();
      }
    });
    box.addEventListener("focus", () => this.show(Math.max(this.line, 0)));
    box.addEventListener("focusout", (event) => {
      if (!box.contains(event.relatedTarget as Node | null)) {
        this.hide();
      }
    });
    box.addEventListener("keydown", (event) => {
      if (event.target !== box) {
        return;
      }
      const lines = this.values.length;
      const moves: Record<string, number> = {
        ArrowDown: Math.min(this.line + 1, lines - 1),
        ArrowUp: Math.max(this.line - 1, 0),
        Home: 0,
        End: lines - 1,
      };
      if (event.key in moves) {
        event.preventDefault();
        this.show(moves[event.key]!);
      } else if (event.key === "Escape" && !this.popover.hidden) {
        event.preventDefault();
        this.hide();
      }
    });
  }

  /// The line shown, or -1.
  get current(): number {
    return this.line;
  }

  /// The values of a new view; the display's lines were drawn again.
  update(values: number[]): void {
    this.values = values;
    if (this.line >= 0) {
      this.show(this.line);
    }
  }

  private show(line: number): void {
    const row = this.box.children[line];
    const value = this.values[line];
    if (!(row instanceof HTMLElement) || value === undefined) {
      return;
    }
    for (const other of this.box.querySelectorAll(".formsLine")) {
      other.classList.remove("formsLine");
    }
    row.classList.add("formsLine");
    this.line = line;
    const title = document.createElement("strong");
    title.textContent = lineName(line);
    const list = document.createElement("dl");
    for (const [form, name] of kForms) {
      const term = document.createElement("dt");
      term.textContent = name;
      const shown = document.createElement("dd");
      shown.textContent = this.text(value, form) ?? "";
      list.append(term, shown);
    }
    this.popover.replaceChildren(title, list);
    this.popover.hidden = false;
    this.box.setAttribute("aria-describedby", this.popover.id);
    const place = row.getBoundingClientRect();
    this.popover.style.left = `${Math.round(place.right + 8)}px`;
    this.popover.style.top = `${Math.round(place.top + window.scrollY)}px`;
  }

  private hide(): void {
    this.popover.hidden = true;
    this.line = -1;
    this.box.removeAttribute("aria-describedby");
    for (const other of this.box.querySelectorAll(".formsLine")) {
      other.classList.remove("formsLine");
    }
  }
}
