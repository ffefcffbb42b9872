// Programs kept in the browser under names of the student's choosing, beside the source the page
// keeps on every edit (storage.ts), which they never touch: Save As a name, Open, Rename and
// Delete in a box of their own. A write the browser refuses (its storage full) says so and
// changes nothing, neither the kept programs nor the editor.

import { createStore, del, entries, get, promisifyRequest, set } from "idb-keyval";
import { ask } from "./dialogs";

const kTitle = "Korin";
/// The longest name the box takes.
const kLongestName = 100;

const store = createStore("korin-programs", "programs");

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

interface Kept {
  text: string;
  /// When it was saved, in milliseconds since 1970.
  saved: number;
}

function isKept(value: unknown): value is Kept {
  const kept = value as Kept | null;
  return (
    typeof kept === "object" &&
    kept !== null &&
    typeof kept.text === "string" &&
    typeof kept.saved === "number"
  );
}

/// Why a name cannot name a program, or null when it can.
function nameProblem(name: string): string | null {
  if (name === "") {
    return "Give the program a name";
  }
  if (name.length > kLongestName) {
    return `A name is at most ${kLongestName} characters long`;
  }
  if (/[\u0000-\u001f\u007f-\u009f]/.test(name)) {
    return "A name cannot hold control characters (line ends, tabs)";
  }
  return null;
}

/// What a refused write tells: the browser's storage full, or storage refused altogether.
function writeProblem(error: unknown, name: string): string {
  const full = error instanceof DOMException && error.name === "QuotaExceededError";
  return full
    ? `The browser's storage is full: ${name} was not saved. Delete programs you no longer ` +
        "need, or save the text with Save As."
    : `This browser refuses to keep programs: ${name} was not saved. Save the text with Save As.`;
}

export interface ProgramsHooks {
  /// The editor's text.
  text(): string;
  /// Puts an opened program into the editor; it counts as saved.
  replace(text: string): void;
  /// The editor's text was saved under a name.
  saved(text: string): void;
  /// Asks what becomes of the editor's unsaved changes; false to keep them in the editor.
  settleEdits(): Promise<boolean>;
}

export class NamedPrograms {
  private readonly box = byId<HTMLDialogElement>("programsBox");
  private readonly rows = byId<HTMLTableSectionElement>("programRows");
  private readonly field = byId<HTMLInputElement>("programName");
  private readonly problem = byId("programProblem");
  private readonly none = byId("noPrograms");

  constructor(private readonly hooks: ProgramsHooks) {
    byId("programSave").addEventListener("submit", (event) => {
      event.preventDefault();
      void this.saveAs(this.field.value.trim());
    });
  }

  async open(): Promise<void> {
    this.problem.textContent = "";
    this.field.value = "";
    await this.list();
    this.box.showModal();
    this.field.focus();
  }

  private async list(): Promise<void> {
    let kept: [IDBValidKey, unknown][] = [];
    try {
      kept = await entries(store);
    } catch {
      this.problem.textContent = "This browser refuses to keep programs: none can be listed.";
    }
    const programs = kept
      .filter((entry): entry is [string, Kept] => typeof entry[0] === "string" && isKept(entry[1]))
      .sort(([a], [b]) => a.localeCompare(b));
    this.none.hidden = programs.length > 0;
    this.rows.replaceChildren(...programs.map(([name, program]) => this.row(name, program)));
  }

  private row(name: string, program: Kept): HTMLTableRowElement {
    const row = document.createElement("tr");
    const nameCell = row.insertCell();
    nameCell.textContent = name;
    row.insertCell().textContent = new Date(program.saved).toLocaleString();
    const actions = row.insertCell();
    const button = (caption: string, act: () => void) => {
      const made = document.createElement("button");
      made.type = "button";
      made.textContent = caption;
      made.setAttribute("aria-label", `${caption} ${name}`);
      made.addEventListener("click", act);
      actions.append(made);
    };
    button("Open", () => void this.openProgram(name));
    button("Rename", () => this.startRename(nameCell, name));
    button("Delete", () => void this.remove(name));
    return row;
  }

  private async saveAs(name: string): Promise<void> {
    const problem = nameProblem(name);
    this.problem.textContent = problem ?? "";
    if (problem) {
      return;
    }
    const text = this.hooks.text();
    try {
      if ((await get(name, store)) !== undefined) {
        const answer = await ask(kTitle, `Replace the kept program ${name}?`, [
          "Replace",
          "Cancel",
        ]);
        if (answer !== "Replace") {
          return;
        }
      }
      await set(name, { text, saved: Date.now() } satisfies Kept, store);
    } catch (error) {
      this.problem.textContent = writeProblem(error, name);
      return;
    }
    this.hooks.saved(text);
    this.field.value = "";
    await this.list();
  }

  private async openProgram(name: string): Promise<void> {
    let kept: unknown;
    try {
      kept = await get(name, store);
    } catch {
      kept = undefined;
    }
    if (!isKept(kept)) {
      this.problem.textContent = `${name} cannot be read: it is no longer kept, or damaged.`;
      await this.list();
      return;
    }
    if (!(await this.hooks.settleEdits())) {
      return;
    }
    this.hooks.replace(kept.text);
    this.box.close();
  }

  private startRename(cell: HTMLTableCellElement, name: string): void {
    const field = document.createElement("input");
    field.value = name;
    field.maxLength = this.field.maxLength;
    field.setAttribute("aria-label", `New name of ${name}`);
    cell.replaceChildren(field);
    field.addEventListener("keydown", (event) => {
      if (event.key === "Enter" || event.key === "Escape") {
        event.preventDefault();
        // Escape leaves the name, and the box open.
        event.stopPropagation();
        if (event.key === "Enter") {
          void this.rename(name, field.value.trim());
        } else {
          void this.list();
        }
      }
    });
    field.focus();
    field.select();
  }

  private async rename(from: string, to: string): Promise<void> {
    const problem = to === from ? null : nameProblem(to);
    this.problem.textContent = problem ?? "";
    if (problem || to === from) {
      await this.list();
      return;
    }
    try {
      if ((await get(to, store)) !== undefined) {
        this.problem.textContent = `A program named ${to} is kept already`;
        return;
      }
      // Both in one transaction: the program is kept under one name or the other.
      await store("readwrite", (programs) => {
        const request = programs.get(from);
        request.onsuccess = () => {
          // Deleted meanwhile (in another tab): nothing to rename.
          if (request.result !== undefined) {
            programs.put(request.result, to);
            programs.delete(from);
          }
        };
        return promisifyRequest(programs.transaction);
      });
    } catch (error) {
      this.problem.textContent = writeProblem(error, to);
    }
    await this.list();
  }

  private async remove(name: string): Promise<void> {
    const answer = await ask(kTitle, `Delete the kept program ${name}? It cannot be undone.`, [
      "Delete",
      "Cancel",
    ]);
    if (answer !== "Delete") {
      return;
    }
    try {
      await del(name, store);
    } catch {
      this.problem.textContent = `This browser refuses to change its storage: ${name} is kept still.`;
    }
    await this.list();
  }
}
