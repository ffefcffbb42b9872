// The page: the window's controls, displays and LCD around the source editor. The machine lives
// in a worker (machine.ts); the editor's colours, live errors and hover help come from the page's
// own copy of the core.

import { BreakpointsBox } from "./breakpoints";
import { showCallStack } from "./call_stack";
import { ask, boxOpen, tell } from "./dialogs";
import { SourceEditor } from "./editor";
import { editorCore, loadKorin } from "./korin";
import { Layout } from "./layout";
import { LcdCursor, pixelAt } from "./lcd_keys";
import { MachineClient } from "./machine";
import type { BreakpointAnswer, SourceEncoding, StackFrame } from "../../src/web/korin";
import { NamedPrograms } from "./named_programs";
import { RegisterForms } from "./value_forms";
import { kOutputZip, outputZip } from "./zip";
import type { Base, OutputFiles, ProgramRow, View, WorkbenchControls } from "./protocol";
import { sharedSource, shareLink } from "./share";
import { claimKeeping, keepSource, keptSource, watchKept } from "./storage";
import {
  download,
  fromFileBytes,
  kReadLimit,
  toCoreText,
  toFileBytes,
  unreadableReason,
} from "./text";
import { SidePanel } from "./side_panel";
import { TestsTab } from "./tests_tab";
import { WordPicture } from "./word_picture";
import { registerServiceWorker } from "./update_notice";

const kTitle = "Korin";
const kErrorTitle = "Error!";

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

const buttons = {
  assemble: byId<HTMLButtonElement>("assemble"),
  run: byId<HTMLButtonElement>("run"),
  step: byId<HTMLButtonElement>("step"),
  reset: byId<HTMLButtonElement>("reset"),
  stepBack: byId<HTMLButtonElement>("stepBack"),
  runBack: byId<HTMLButtonElement>("runBack"),
  toCursor: byId<HTMLButtonElement>("toCursor"),
  stepOver: byId<HTMLButtonElement>("stepOver"),
  stepOut: byId<HTMLButtonElement>("stepOut"),
  open: byId<HTMLButtonElement>("open"),
  saveAs: byId<HTMLButtonElement>("saveAs"),
  download: byId<HTMLButtonElement>("download"),
  downloadZip: byId<HTMLButtonElement>("downloadZip"),
  programs: byId<HTMLButtonElement>("programs"),
  share: byId<HTMLButtonElement>("share"),
  theme: byId<HTMLButtonElement>("theme"),
  breakpoints: byId<HTMLButtonElement>("breakpoints"),
  saveLcd: byId<HTMLButtonElement>("saveLcd"),
};
const displays = {
  registers: byId("registers"),
  flags: byId("flags"),
  instruction: byId("instruction"),
};
// The displays are read-only text boxes, as in the window: focusable, their lines selectable.
for (const box of Object.values(displays)) {
  box.setAttribute("role", "textbox");
  box.setAttribute("aria-readonly", "true");
  box.setAttribute("aria-multiline", "true");
  box.tabIndex = 0;
}
const lcdCanvas = byId<HTMLCanvasElement>("lcd");
const lcdContext = lcdCanvas.getContext("2d")!;
const lcdImage = lcdContext.createImageData(256, 256);
const timeline = byId<HTMLInputElement>("timeline");
const timelineStep = byId<HTMLInputElement>("timelineStep");
const timelineCaption = byId("timelineCaption");
const readout = byId("readout");
const statusLine = byId<HTMLButtonElement>("statusLine");

let controls: WorkbenchControls | null = null;
let statusErrorLine = 0;
let stopShown = false;

// ---- the LCD ----

function drawLcd(grey: Uint8Array): void {
  const rgba = lcdImage.data;
  for (let n = 0, at = 0; n < grey.length; ++n, at += 4) {
    const level = grey[n]!;
    rgba[at] = level;
    rgba[at + 1] = level;
    rgba[at + 2] = level;
    rgba[at + 3] = 255;
  }
  lcdContext.putImageData(lcdImage, 0, 0);
}

// ---- displays and controls ----

function showLines(box: HTMLElement, text: string, changed: number[]): void {
  // The register display's lines each end with CR LF; the others' last line has none.
  const lines = text.replace(/\r\n$/, "").split("\r\n");
  box.replaceChildren(
    ...lines.map((line, index) => {
      const row = document.createElement("div");
      row.textContent = line;
      if (changed.includes(index)) {
        row.className = "changed";
      }
      return row;
    }),
  );
}

function setCaption(button: HTMLButtonElement, caption: string): void {
  // "&Run" style: the letter after the ampersand is the access key, shown underlined.
  const at = caption.indexOf("&");
  button.replaceChildren();
  if (at < 0) {
    button.textContent = caption;
    return;
  }
  const key = document.createElement("u");
  key.textContent = caption[at + 1]!;
  button.append(caption.slice(0, at), key, caption.slice(at + 2));
  button.dataset["key"] = caption[at + 1]!.toLowerCase();
}

function applyControls(next: WorkbenchControls): void {
  controls = next;
  buttons.assemble.disabled = !next.assemble;
  buttons.run.disabled = !next.run;
  buttons.step.disabled = !next.step;
  buttons.reset.disabled = !next.reset;
  buttons.stepBack.disabled = !next.stepBack;
  buttons.runBack.disabled = !next.runBack;
  buttons.toCursor.disabled = !next.toCursor;
  // Step Over and Step Out go while Step does.
  buttons.stepOver.disabled = !next.step;
  buttons.stepOut.disabled = !next.step;
  timeline.disabled = !next.timeline;
  timelineStep.disabled = !next.timeline;
  setCaption(buttons.run, next.runCaption);
}

/// An Assemble or a change of base since the last view: the program view's rows are new.
let programChanged = false;

/// What the timeline's caption says: the step, during a run its rate, and during a Run Back or
/// a jump how far it got (the steps themselves in its tooltip).
function showTimelineCaption(view: View): void {
  const { done, total } = view.progress;
  const part = `${total > 0 ? Math.floor((done * 100) / total) : 0}%`;
  const texts: Record<View["operation"], [string, string]> = {
    none: [`step ${view.step} of ${view.steps}`, ""],
    run: [`step ${view.step} of ${view.steps}, ${Math.round(view.rate)} words/s`, ""],
    runBack: [`Run Back: ${part} searched`, `${done} of ${total} steps searched`],
    travel: [`Going to the step: ${part}`, `${done} of ${total} steps replayed`],
  };
  const [caption, title] = texts[view.operation];
  timelineCaption.textContent = caption;
  timelineCaption.title = title;
}

/// A rate as the window's speed control writes it: tenths where they tell something.
function rateText(rate: number): string {
  const number = rate < 100 ? rate.toFixed(1) : rate.toFixed(0);
  return number + (number === "1.0" ? " word/s" : " words/s");
}

function applyView(view: View): void {
  showTimelineCaption(view);
  // The rate stays after the run, until the next one measures its own.
  byId("speedReached").textContent = view.rate > 0 ? `reached ${rateText(view.rate)}` : "";
  applyControls(view.controls);
  if (view.operation === "runBack" || view.operation === "travel") {
    // The machine passes through the steps it replays: the displays, the LCD and the timeline
    // keep the step the travel began from until it ends (and a dragged slider stays put).
    return;
  }
  showLines(displays.registers, view.texts.registers, view.changedRegisters);
  registerForms.update(view.registers);
  showLines(displays.flags, view.texts.flags, view.changedFlags);
  showLines(displays.instruction, view.texts.instruction, []);
  offerInputs(view.inputs);
  buttons.download.disabled = !view.assembled;
  buttons.downloadZip.disabled = !view.assembled;
  drawLcd(view.lcd);
  showCalls(view.calls);
  if (view.selectLine > 0) {
    editor.selectLine(view.selectLine);
  }
  timeline.max = String(view.steps);
  timeline.value = String(view.step);
  timelineStep.max = String(view.steps);
  timelineStep.value = String(view.step);
  if (view.controls.runCaption === "&Run") {
    byId("announce").textContent =
      `${view.texts.registers.replace(/\r\n/g, ", ")}; ${view.texts.flags.replace(/\r\n/g, ", ")}`;
  }
  if (programChanged && view.assembled) {
    // A breakpoint on a line without a word never stops a run: its mark is hollow.
    void machine
      .ask<ProgramRow[]>({ op: "programRows" })
      .then((rows) => editor.setWordLines(new Set(rows.map((row) => row.line))));
  }
  side.update(view, programChanged);
  picture.update(view);
  programChanged = false;
  void showReadout();
}

// ---- inputs at step 0 ----

const kInputsHint =
  "At step 0: click a register to give it a value, a flag to switch it, before the first word";

/// Whether the last view's machine takes inputs.
let takesInputs = false;

/// At step 0 the register and flag lines take the program's inputs, as `korin-cli run --set`
/// does: a register's line becomes a field, a flag's line switches the flag.
function offerInputs(inputs: boolean): void {
  for (const box of [displays.registers, displays.flags]) {
    box.classList.toggle("inputs", inputs);
    box.title = inputs ? kInputsHint : "";
  }
  byId("inputsHint").hidden = !inputs;
  takesInputs = inputs;
}

function giveInput(name: string, value: string | boolean): void {
  const given = korin.parseGiven({ [name]: value });
  if (!given.ok) {
    void tell(kErrorTitle, given.message);
    // Draws the line as it was.
    machine.send({ op: "base", base: base() });
    return;
  }
  machine.send({ op: "inputs", inputs: given.inputs });
}

/// The line's name ("r1", "pc", "z") and its text after the name.
function inputLine(row: Element): { name: string; value: string } | null {
  const match = /^\s*(R[0-6]|PC|Z|C)\s*=?\s*(.*)$/.exec(row.textContent ?? "");
  return match ? { name: match[1]!.toLowerCase(), value: match[2]!.trim() } : null;
}

/// The register's value as --set reads it: decimal as shown, otherwise 0x and hexadecimal.
function editableValue(shown: string): string {
  const radix = { dec: 10, hex: 16, bin: 2 }[base()];
  const value = parseInt(shown, radix);
  return radix === 10 ? String(value) : `0x${value.toString(16).toUpperCase()}`;
}

function editRegister(row: HTMLElement): void {
  const line = inputLine(row);
  if (!line || row.querySelector("input")) {
    return;
  }
  const field = document.createElement("input");
  field.className = "inputField";
  field.value = editableValue(line.value);
  field.setAttribute("aria-label", `${line.name.toUpperCase()} at step 0`);
  field.spellcheck = false;
  row.replaceChildren(`${line.name.toUpperCase()}  `, field);
  let done = false;
  const finish = (give: boolean) => {
    if (done) {
      return;
    }
    done = true;
    if (give) {
      giveInput(line.name, field.value.trim());
    } else {
      machine.send({ op: "base", base: base() });
    }
  };
  field.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      finish(event.key === "Enter");
    }
  });
  field.addEventListener("blur", () => finish(true));
  field.focus();
  field.select();
}

displays.registers.addEventListener("click", (event) => {
  const row = (event.target as HTMLElement).closest("div:not(.display)");
  if (displays.registers.classList.contains("inputs") && row instanceof HTMLElement) {
    editRegister(row);
  }
});
// Enter gives the register of the line whose forms are shown, at step 0.
displays.registers.addEventListener("keydown", (event) => {
  const row = displays.registers.children[registerForms.current];
  if (event.key === "Enter" && event.target === displays.registers && row instanceof HTMLElement) {
    event.preventDefault();
    if (takesInputs) {
      editRegister(row);
    } else {
      machine.send({ op: "inputRefusal" });
    }
  }
});
displays.flags.addEventListener("click", (event) => {
  const row = (event.target as HTMLElement).closest("div:not(.display)");
  const line = row && inputLine(row);
  if (displays.flags.classList.contains("inputs") && line) {
    giveInput(line.name, !/true/i.test(line.value));
  }
});

// The views are drawn at most once a frame, the latest one: however fast the worker sends them,
// the page does a frame's work a frame.
let pendingView: View | null = null;

function drawPendingView(): void {
  const view = pendingView;
  pendingView = null;
  if (view) {
    applyView(view);
  }
}

/// The Calls list, each call selecting its line.
function showCalls(calls: StackFrame[]): void {
  showCallStack(byId("callStack"), calls, (line) => editor.selectLine(line));
}

function scheduleView(view: View): void {
  if (!pendingView) {
    requestAnimationFrame(drawPendingView);
  }
  pendingView = view;
}

// ---- the machine ----

/// A note of the session in the status line, until the next edit.
function showStatus(text: string): void {
  stopShown = true;
  statusLine.textContent = text;
  statusErrorLine = 0;
  statusLine.classList.remove("error");
}

// Boxes and the views after them come in order: a view that follows a box waits for it, as the
// window selects the line of an error once its box is dismissed.
let replies: Promise<void> = Promise.resolve();

const machine = new MachineClient({
  view: (view) => {
    replies = replies.then(() => scheduleView(view));
  },
  message: (title, text) => {
    replies = replies.then(() => tell(title, text));
  },
  stopped: (description) => {
    // In the status line until the next edit: a live check of the text before it waits for one.
    replies = replies.then(() => showStatus(description));
  },
  refused: (text) => {
    replies = replies.then(() => showStatus(text));
  },
  counts: (lines) => {
    replies = replies.then(() => editor.setLineCounts(lines));
  },
  calls: (calls) => {
    replies = replies.then(() => showCalls(calls));
  },
  restarted: () => {
    // The new machine takes the page's settings; the view of its base replaces the dead one's.
    machine.send({ op: "speed", wordsPerSecond: Number(byId<HTMLSelectElement>("speed").value) });
    void machine.ask({ op: "breakpoints", settings: breakpointsBox.settings() });
    machine.send({ op: "watchpoints", watches: breakpointsBox.watching });
    programChanged = true;
    machine.send({ op: "base", base: base() });
    replies = replies.then(() =>
      tell(
        kErrorTitle,
        "The machine stopped working (out of memory, or ended by the browser) and was started " +
          "again. The source is kept: assemble it to run it again.",
      ),
    );
  },
});

function base(): Base {
  return (document.querySelector<HTMLInputElement>('input[name="base"]:checked')!.value ||
    "dec") as Base;
}

function assemble(): void {
  programChanged = true;
  side.assembledText = editor.text;
  machine.send({ op: "assemble", text: toCoreText(editor.text) });
}

const actions: Record<string, () => void> = {
  assemble,
  run: () => machine.send({ op: "run" }),
  step: () => machine.send({ op: "step" }),
  reset: () => machine.send({ op: "reset" }),
  stepBack: () => machine.send({ op: "stepBack" }),
  runBack: () => machine.send({ op: "runBack" }),
  toCursor: () => machine.send({ op: "runTo", line: editor.caretLine() }),
  stepOver: () => machine.send({ op: "stepOver" }),
  stepOut: () => machine.send({ op: "stepOut" }),
  open: () => byId<HTMLInputElement>("openFile").click(),
  saveAs,
  download: () => void downloadOutputFiles(),
  downloadZip: () => void downloadOutputZip(),
  programs: () => void programs.open(),
  share: () => void copyShareLink(),
  breakpoints: () => breakpointsBox.open(),
  // The canvas holds the machine's 256 x 256 pixels whatever size it is drawn at.
  saveLcd: () =>
    lcdCanvas.toBlob(
      (png) =>
        void png
          ?.arrayBuffer()
          .then((bytes) => download("lcd.png", new Uint8Array(bytes), "image/png")),
    ),
  theme: () => setTheme(document.documentElement.dataset["theme"] === "dark" ? "light" : "dark"),
};

async function downloadOutputFiles(): Promise<void> {
  const files = await machine.ask<OutputFiles>({ op: "outputFiles" });
  download("progH.bin", files.progH, "application/octet-stream");
  download("progL.bin", files.progL, "application/octet-stream");
  download("progbin.txt", files.progbin, "text/plain");
}

async function downloadOutputZip(): Promise<void> {
  const files = await machine.ask<OutputFiles>({ op: "outputFiles" });
  download(kOutputZip, outputZip(files), "application/zip");
}

async function copyShareLink(): Promise<void> {
  const link = await shareLink(editor.text, location.href);
  try {
    await navigator.clipboard.writeText(link);
    await tell(kTitle, "The link to this program is on the clipboard:\n" + link);
  } catch {
    await tell(kTitle, "The link to this program:\n" + link);
  }
}

/// The text last saved with Save As or opened: the editor holds no changes while it is the same.
let savedText = "";

function saveAs(): void {
  savedText = editor.text;
  download("program.txt", toFileBytes(editor.text), "text/plain");
}

/// Asks, as the window does before its text is replaced, whether to save the changes first;
/// false when the student cancels.
async function settleEdits(): Promise<boolean> {
  if (editor.text === "" || editor.text === savedText) {
    return true;
  }
  const answer = await ask(kTitle, "Save changes to program.txt?", ["Save", "Discard", "Cancel"]);
  if (answer === "Save") {
    saveAs();
  }
  return answer !== "Cancel";
}

/// Why a file cannot be opened as source, or null when it can: UTF-16 is told before the zero
/// bytes that make it no text.
function refusalOf(bytes: Uint8Array): string | null {
  const reason = unreadableReason(bytes);
  if (bytes.length <= kReadLimit && korin.encodingHint(bytes) === "utf-16") {
    return "The file looks like UTF-16, which Korin does not read: save it as UTF-8 or Windows-1252";
  }
  return reason;
}

/// How to read a file's bytes: Windows-1252 as program.txt, unless they look like UTF-8 and the
/// student says to read them so (as korin-cli --encoding utf-8 does); null when the student
/// cancels.
async function encodingFor(name: string, bytes: Uint8Array): Promise<SourceEncoding | null> {
  if (korin.encodingHint(bytes) !== "utf-8") {
    return "windows-1252";
  }
  const answer = await ask(
    kTitle,
    `${name} looks like UTF-8. Read it as UTF-8, or as Windows-1252 as program.txt is read? ` +
      "Characters Windows-1252 lacks become ?.",
    ["UTF-8", "Windows-1252", "Cancel"],
  );
  return answer === "UTF-8" ? "utf-8" : answer === "Windows-1252" ? "windows-1252" : null;
}

async function openFile(file: File): Promise<void> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const reason = refusalOf(bytes);
  if (reason) {
    await tell(kErrorTitle, `Cannot read ${file.name}\n${reason}`);
    return;
  }
  const encoding = await encodingFor(file.name, bytes);
  if (encoding === null || !(await settleEdits())) {
    return;
  }
  savedText = fromFileBytes(bytes, encoding);
  editor.replaceText(savedText);
  if (encoding === "utf-8") {
    showStatus(`Opened ${file.name} as UTF-8`);
  }
}

// ---- keys ----

/// The window's keys, also where the browser has its own use for them (F1, F3, F5, F7, F10,
/// Shift+F11, F12, Ctrl+F10).
function windowKey(event: KeyboardEvent): (() => void) | null {
  const ctrl = event.ctrlKey || event.metaKey;
  switch (event.key) {
    case "F1":
      return () => side.show("help");
    case "F3":
      return actions["assemble"]!;
    case "F5":
      return actions["run"]!;
    case "F7":
      return actions["step"]!;
    case "F8":
      return event.shiftKey ? actions["runBack"]! : actions["stepBack"]!;
    case "F9":
      if (ctrl && event.shiftKey) {
        return () => editor.clearBreakpoints();
      }
      return () => editor.toggleBreakpointAtCaret();
    case "F10":
      return ctrl ? actions["toCursor"]! : actions["stepOver"]!;
    case "F11":
      return event.shiftKey ? actions["stepOut"]! : null;
    case "F12":
      return actions["reset"]!;
    default:
      return null;
  }
}

window.addEventListener(
  "keydown",
  (event) => {
    if (boxOpen()) {
      return;
    }
    const action = windowKey(event);
    if (action) {
      // The worker asks the workbench whether the command can be given now.
      event.preventDefault();
      event.stopPropagation();
      action();
      return;
    }
    if (event.altKey && !event.ctrlKey && !event.metaKey && event.key.length === 1) {
      const key = event.key.toLowerCase();
      const target = document.querySelector<HTMLElement>(`[data-key="${key}"]`);
      if (target && !(target as HTMLButtonElement).disabled) {
        event.preventDefault();
        target.click();
      }
    }
  },
  { capture: true },
);

// ---- theme ----

function setTheme(theme: "light" | "dark"): void {
  document.documentElement.dataset["theme"] = theme;
  // A toggle: its caption stays, its pressed state tells the theme.
  buttons.theme.setAttribute("aria-pressed", String(theme === "dark"));
  localStorage.setItem("korin-theme", theme);
}

const savedTheme = localStorage.getItem("korin-theme");
setTheme(
  savedTheme === "dark" || savedTheme === "light"
    ? savedTheme
    : matchMedia("(prefers-color-scheme: dark)").matches
      ? "dark"
      : "light",
);

// ---- start ----

/// The text a shared link carries, when the student takes it in place of `current`: asked
/// unless the editor holds that text already, also when it is empty, so a link is never kept
/// before it is accepted; null to keep `current`. A link that cannot be taken says why. The
/// link's fragment goes, so a reload does not ask again.
async function offeredText(current: string): Promise<string | null> {
  const shared = await sharedSource(location.hash);
  if (shared.kind === "none") {
    return null;
  }
  history.replaceState(null, "", location.pathname + location.search);
  if (shared.kind === "refused") {
    await tell(kErrorTitle, `Cannot open the shared link\n${shared.reason}`);
    return null;
  }
  if (current === shared.text) {
    return null;
  }
  const answer = await ask(
    kTitle,
    current.trim() === ""
      ? "This link carries a program. Open it in the editor?"
      : "This link carries a program. Replace the source in the editor with it? Your own text " +
          "is kept until then.",
    current.trim() === "" ? ["Open", "Cancel"] : ["Replace", "Keep mine"],
  );
  return answer === "Open" || answer === "Replace" ? shared.text : null;
}

async function startText(): Promise<string> {
  const kept = await keptSource();
  if (kept === null) {
    await tell(
      kErrorTitle,
      "The source this browser kept cannot be read (it is no text), so the editor starts empty.",
    );
  }
  const current = kept ?? "";
  return (await offeredText(current)) ?? current;
}

// Why the work is not kept, when it is not: the browser refuses to keep it, or another tab keeps
// the page's source.
const notKept = { refused: false, otherTab: false };
function showNotKept(): void {
  byId("notKept").hidden = !notKept.refused && !notKept.otherTab;
  byId("notKeptText").textContent = notKept.otherTab
    ? "The page is open in another tab, which keeps its source: what you type here is not kept. " +
      "Save it with Save As."
    : "This browser refuses to keep the source: your work is not kept. Save it with Save As.";
}

/// The tab that kept the source was closed: this one keeps it from now on, its own text when
/// it has changed and the student says so, otherwise the other tab's.
async function otherTabGone(): Promise<void> {
  notKept.otherTab = false;
  showNotKept();
  const kept = await keptSource();
  if (typeof kept === "string" && kept !== editor.text) {
    const answer =
      editor.text === text
        ? "Open"
        : await ask(
            kTitle,
            "The other tab that kept the source was closed. Keep this tab's text in place of " +
              "the one it kept?",
            ["Keep this tab's", "Open the kept one"],
          );
    if (answer !== "Keep this tab's") {
      editor.replaceText(kept);
      return;
    }
  }
  keepSource(editor.text);
}

notKept.otherTab = !(await claimKeeping(() => void otherTabGone()));
const [text, korin] = await Promise.all([startText(), loadKorin()]);
const core = editorCore(korin);
const editor = new SourceEditor(byId("editor"), text, {
  core,
  changed: (changedText) => {
    stopShown = false;
    keepSource(changedText);
  },
  breakpointsChanged: () => {
    void breakpointsBox.breakpointsChanged();
    side?.breakpointsChanged();
  },
  status: (message, line) => {
    if (stopShown) {
      return;
    }
    // The status line is a live region: the same text again is not news.
    if (statusLine.textContent !== message) {
      statusLine.textContent = message;
    }
    statusErrorLine = line;
    statusLine.classList.toggle("error", line > 0);
  },
});
const breakpointsBox = new BreakpointsBox({
  lines: () => editor.breakpointLines(),
  apply: (settings) => machine.ask<BreakpointAnswer[]>({ op: "breakpoints", settings }),
  watch: (watches) => machine.send({ op: "watchpoints", watches }),
  parseAddress: (address) => korin.parseAddress(address),
});
// Tab indents in the editor, so the keyboard leaves it as the window's pane is left: Ctrl+Tab
// (Ctrl+Shift+Tab back), or, where the browser keeps Ctrl+Tab for its tabs, Escape and then Tab.
editor.view.contentDOM.setAttribute("aria-describedby", "editorHint");
let escaped = false;
byId("editor").addEventListener(
  "keydown",
  (event) => {
    const leave = event.key === "Tab" && (event.ctrlKey || escaped);
    escaped = event.key === "Escape";
    if (!leave) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    focusBeside(byId("editor"), !event.shiftKey);
  },
  { capture: true },
);

/// Focuses the first control after `area` (or the last before it).
function focusBeside(area: HTMLElement, forward: boolean): void {
  const controls = [
    ...document.querySelectorAll<HTMLElement>(
      'button, input, select, textarea, [tabindex]:not([tabindex="-1"])',
    ),
  ].filter(
    (control) =>
      !area.contains(control) &&
      !(control as HTMLButtonElement).disabled &&
      control.getClientRects().length > 0 &&
      !control.closest("dialog"),
  );
  const after = (control: HTMLElement) =>
    (area.compareDocumentPosition(control) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  const target = forward ? controls.find(after) : controls.filter((c) => !after(c)).pop();
  target?.focus();
}

// A click with another button on a breakpoint's mark opens its conditions.
byId("editor").addEventListener("contextmenu", (event) => {
  if (!(event.target as HTMLElement).closest(".cm-breakpoints")) {
    return;
  }
  const block = editor.view.lineBlockAtHeight(event.clientY - editor.view.documentTop);
  const line = editor.view.state.doc.lineAt(block.from).number;
  if (editor.breakpointLines().includes(line)) {
    event.preventDefault();
    breakpointsBox.open(line);
  }
});
// A handle for the tests and for anyone curious in the browser's console.
(window as unknown as { korinEditor: unknown }).korinEditor = editor.view;
const side: SidePanel = new SidePanel(
  machine,
  editor,
  (loaded) => editor.replaceText(loaded),
  (address) => korin.parseAddress(address),
  base,
);
const picture = new WordPicture(machine, byId("wordPictureBox"), byId("wordPicture"));
new TestsTab(
  machine,
  () => editor.text,
  () => side.example?.tests ?? null,
);
const programs = new NamedPrograms({
  text: () => editor.text,
  replace: (text) => {
    savedText = text;
    editor.replaceText(text);
  },
  saved: (text) => (savedText = text),
  settleEdits,
});
const registerForms = new RegisterForms(displays.registers, (value, form) =>
  korin.valueText(value, form),
);
watchKept((kept) => {
  notKept.refused = !kept;
  showNotKept();
});
showNotKept();
byId("notKeptSave").addEventListener("click", () => actions["saveAs"]!());
keepSource(text);

// A link pasted into the address bar of an open page.
window.addEventListener("hashchange", async () => {
  const shared = await offeredText(editor.text);
  if (shared !== null) {
    editor.replaceText(shared);
  }
});

statusLine.addEventListener("click", () => {
  if (statusErrorLine > 0) {
    editor.selectLine(statusErrorLine);
    editor.focus();
  }
});

for (const [name, button] of Object.entries(buttons)) {
  button.addEventListener("click", () => actions[name]?.());
}
for (const radio of document.querySelectorAll<HTMLInputElement>('input[name="base"]')) {
  radio.addEventListener("change", () => {
    programChanged = true;
    machine.send({ op: "base", base: base() });
  });
}
byId<HTMLSelectElement>("speed").addEventListener("change", (event) =>
  machine.send({
    op: "speed",
    wordsPerSecond: Number((event.target as HTMLSelectElement).value),
  }),
);
byId<HTMLInputElement>("openFile").addEventListener("change", (event) => {
  const input = event.target as HTMLInputElement;
  const file = input.files?.[0];
  input.value = "";
  if (file) {
    void openFile(file);
  }
});
const goTo = (value: string) => {
  const step = Number(value);
  if (Number.isInteger(step) && step >= 0) {
    machine.send({ op: "goTo", step });
  }
};
timeline.addEventListener("input", () => goTo(timeline.value));
timelineStep.addEventListener("change", () => goTo(timelineStep.value));

// The readout follows the mouse (or the keyboard's cursor pixel), and after every stop it describes the pixel under it again.
let hovered: number | null = null;
async function showReadout(): Promise<void> {
  const address = hovered;
  const text = address === null ? "" : await machine.ask<string>({ op: "pixel", address });
  if (address === hovered) {
    readout.textContent = text;
  }
}
lcdCanvas.addEventListener("mousemove", (event) => {
  hovered = pixelAt(lcdCanvas, event);
  void showReadout();
});
lcdCanvas.addEventListener("mouseleave", () => {
  hovered = null;
  void showReadout();
});
/// Asks a pixel's grey level at step 0, as `korin-cli run --pixel ADDR=GREY` gives it.
async function givePixel(address: number): Promise<void> {
  const box = byId<HTMLDialogElement>("pixelBox");
  const field = byId<HTMLInputElement>("pixelGrey");
  byId("pixelLabel").textContent =
    `Grey level of the pixel x ${address & 255} y ${address >> 8}, from 0 to 255`;
  field.value = "";
  box.returnValue = "";
  const closed = new Promise((resolve) => box.addEventListener("close", resolve, { once: true }));
  box.showModal();
  await closed;
  const text = field.value.trim();
  if (box.returnValue !== "ok" || text === "") {
    return;
  }
  const grey = korin.parseAddress(text);
  if (grey === null || grey > 255) {
    await tell(kErrorTitle, `'${text}' is no grey level: a number from 0 (black) to 255 (white)`);
    return;
  }
  machine.send({ op: "pixelInput", address, grey });
}

/// A click on a pixel, or Enter on the keyboard's cursor pixel.
function choosePixel(address: number): void {
  if (takesInputs) {
    void givePixel(address);
  } else if (controls?.timeline) {
    machine.send({ op: "travelToStore", address });
  }
}
const lcdCursor = new LcdCursor(lcdCanvas, byId("lcdCursor"), readout, {
  point: (address) => {
    hovered = address;
    void showReadout();
  },
  choose: choosePixel,
});
lcdCanvas.addEventListener("click", (event) => {
  const address = pixelAt(lcdCanvas, event);
  if (address !== null) {
    lcdCursor.moveTo(address);
    choosePixel(address);
  }
});

new Layout(editor.view, lcdCanvas);

await machine.ready;
document.body.dataset["ready"] = "true";
performance.mark("korin-ready");

registerServiceWorker();
