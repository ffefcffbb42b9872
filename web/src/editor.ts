// The source pane: CodeMirror with the breakpoint margin, line numbers, the core's colours,
// live errors and hover help, find and replace, go to line and Tab indent.

import {
  defaultKeymap,
  history,
  historyKeymap,
  indentLess,
  insertNewline,
  insertTab,
} from "@codemirror/commands";
import { indentUnit } from "@codemirror/language";
import { linter, lintGutter, type Diagnostic } from "@codemirror/lint";
import {
  closeSearchPanel,
  findNext,
  findPrevious,
  gotoLine,
  openSearchPanel,
  search,
  selectNextOccurrence,
} from "@codemirror/search";
import {
  EditorSelection,
  EditorState,
  RangeSet,
  StateEffect,
  StateField,
  type Extension,
  type Text,
} from "@codemirror/state";
import {
  Decoration,
  EditorView,
  GutterMarker,
  ViewPlugin,
  drawSelection,
  gutter,
  hoverTooltip,
  keymap,
  lineNumbers,
  type DecorationSet,
  type ViewUpdate,
} from "@codemirror/view";
import type { LineCount, Span } from "../../src/web/korin";
import { lineHeat, setLineCounts } from "./line_heat";

/// The editor services of the core, run on the page's own copy of the module.
export interface EditorCore {
  spans(line: string): Span[];
  /// The hover text at a column of a line, label addresses named from the last check.
  hover(line: string, column: number): string;
  /// The live check of the whole text (CR LF line ends): the status line's text, the line of
  /// the first error (0 for none) and every error at its token (columns of its line).
  check(text: string): { errorLine: number; status: string; errors: LiveError[] };
}

export interface LiveError {
  line: number;
  start: number;
  length: number;
  message: string;
}

export interface EditorHooks {
  core: EditorCore;
  changed(text: string): void;
  breakpointsChanged(lines: number[]): void;
  status(text: string, errorLine: number): void;
}

class BreakpointMark extends GutterMarker {
  constructor(readonly hollow: boolean) {
    super();
  }
  override eq(other: BreakpointMark): boolean {
    return other.hollow === this.hollow;
  }
  override toDOM(): Node {
    const mark = document.createElement("span");
    mark.className = this.hollow ? "cm-breakpoint hollow" : "cm-breakpoint";
    mark.setAttribute("aria-label", "breakpoint");
    return mark;
  }
}

const solid = new BreakpointMark(false);
const hollow = new BreakpointMark(true);
const breakpointLine = Decoration.line({ class: "cm-breakpoint-line" });

const toggleBreakpoint = StateEffect.define<number>({ map: (pos, mapping) => mapping.mapPos(pos) });
const clearBreakpoints = StateEffect.define<null>();
/// The lines that hold a word of the last assembly: a breakpoint elsewhere never stops a run.
const setWordLines = StateEffect.define<Set<number> | null>();

const wordLines = StateField.define<Set<number> | null>({
  create: () => null,
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setWordLines)) {
        value = effect.value;
      }
    }
    return value;
  },
});

/// Breakpoints belong to lines and move with them as the text is edited.
const breakpoints = StateField.define<RangeSet<GutterMarker>>({
  create: () => RangeSet.empty,
  update(set, transaction) {
    set = set.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(toggleBreakpoint)) {
        const line = transaction.state.doc.lineAt(effect.value);
        let found = false;
        set.between(line.from, line.from, () => {
          found = true;
        });
        set = found
          ? set.update({ filter: (from) => from !== line.from })
          : set.update({ add: [solid.range(line.from)] });
      } else if (effect.is(clearBreakpoints)) {
        set = RangeSet.empty;
      }
    }
    return set;
  },
});

function breakpointLines(state: EditorState): number[] {
  const lines = new Set<number>();
  const cursor = state.field(breakpoints).iter();
  for (; cursor.value; cursor.next()) {
    lines.add(state.doc.lineAt(cursor.from).number);
  }
  return [...lines].sort((a, b) => a - b);
}

const breakpointDecorations = EditorView.decorations.compute([breakpoints], (state) => {
  const marks: ReturnType<typeof breakpointLine.range>[] = [];
  const cursor = state.field(breakpoints).iter();
  for (; cursor.value; cursor.next()) {
    marks.push(breakpointLine.range(state.doc.lineAt(cursor.from).from));
  }
  return Decoration.set(marks, true);
});

const breakpointGutter = gutter({
  class: "cm-breakpoints",
  markers: (view) => {
    const words = view.state.field(wordLines);
    const set = view.state.field(breakpoints);
    if (!words) {
      return set;
    }
    const marks: ReturnType<typeof solid.range>[] = [];
    const cursor = set.iter();
    for (; cursor.value; cursor.next()) {
      const line = view.state.doc.lineAt(cursor.from).number;
      marks.push((words.has(line) ? solid : hollow).range(cursor.from));
    }
    return RangeSet.of(marks);
  },
  renderEmptyElements: true,
  domEventHandlers: {
    mousedown(view, line, event) {
      // The other buttons open the breakpoint's box (main.ts).
      if ((event as MouseEvent).button !== 0) {
        return false;
      }
      view.dispatch({ effects: toggleBreakpoint.of(line.from) });
      return true;
    },
  },
});

const pcLine = Decoration.line({ class: "cm-pc-line" });

/// Colours from the core's own reading of each visible line.
function colours(core: EditorCore): Extension {
  const marks = new Map<string, Decoration>();
  const mark = (kind: string): Decoration => {
    let found = marks.get(kind);
    if (!found) {
      found = Decoration.mark({ class: `syntax-${kind}` });
      marks.set(kind, found);
    }
    return found;
  };
  const build = (view: EditorView): DecorationSet => {
    const ranges = [];
    for (const { from, to } of view.visibleRanges) {
      for (let pos = from; pos <= to;) {
        const line = view.state.doc.lineAt(pos);
        for (const span of core.spans(line.text)) {
          if (span.length > 0) {
            const start = line.from + span.start;
            ranges.push(mark(span.kind).range(start, start + span.length));
          }
        }
        pos = line.to + 1;
      }
    }
    return Decoration.set(ranges, true);
  };
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = build(view);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.viewportChanged) {
          this.decorations = build(update.view);
        }
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

function liveCheck(core: EditorCore, hooks: EditorHooks): Extension {
  return linter(
    (view) => {
      const found = core.check(view.state.doc.toString().replace(/\n/g, "\r\n"));
      hooks.status(found.status, found.errorLine);
      const doc = view.state.doc;
      return found.errors
        .filter((error) => error.line <= doc.lines)
        .map((error): Diagnostic => {
          const line = doc.line(error.line);
          const from = Math.min(line.from + error.start, line.to);
          return {
            from,
            to: Math.min(from + error.length, line.to),
            severity: "error",
            message: error.message,
          };
        });
    },
    { delay: 300 },
  );
}

function hoverHelp(core: EditorCore): Extension {
  return hoverTooltip((view, pos) => {
    const line = view.state.doc.lineAt(pos);
    const text = core.hover(line.text, pos - line.from);
    if (!text) {
      return null;
    }
    return {
      pos,
      above: true,
      create: () => {
        const dom = document.createElement("div");
        dom.className = "cm-hover-help";
        dom.textContent = text;
        return { dom };
      },
    };
  });
}

export class SourceEditor {
  readonly view: EditorView;
  private pcDecoration = StateEffect.define<number>();

  constructor(parent: HTMLElement, text: string, hooks: EditorHooks) {
    const setPc = this.pcDecoration;
    const pcField = StateField.define<DecorationSet>({
      create: () => Decoration.none,
      update(set, transaction) {
        set = set.map(transaction.changes);
        for (const effect of transaction.effects) {
          if (effect.is(setPc)) {
            set =
              effect.value > 0 && effect.value <= transaction.state.doc.lines
                ? Decoration.set([pcLine.range(transaction.state.doc.line(effect.value).from)])
                : Decoration.none;
          }
        }
        return set;
      },
      provide: (field) => EditorView.decorations.from(field),
    });
    const extensions: Extension[] = [
      breakpoints,
      wordLines,
      breakpointGutter,
      breakpointDecorations,
      lineNumbers(),
      history(),
      drawSelection(),
      search({ top: false }),
      indentUnit.of("\t"),
      EditorState.tabSize.of(8),
      pcField,
      lineHeat,
      // Long lines wrap at the pane's width, as in the window's source box.
      EditorView.lineWrapping,
      EditorView.contentAttributes.of({ "aria-label": "Source" }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) {
          hooks.changed(update.state.doc.toString());
        }
        if (
          update.docChanged ||
          update.transactions.some((t) =>
            t.effects.some((e) => e.is(toggleBreakpoint) || e.is(clearBreakpoints)),
          )
        ) {
          hooks.breakpointsChanged(breakpointLines(update.state));
        }
      }),
      keymap.of([
        { key: "Tab", run: insertTab, shift: indentLess },
        // A new line starts in column one, as in the window: a label typed there stays a label.
        { key: "Enter", run: insertNewline, shift: insertNewline },
        { key: "Mod-f", run: openSearchPanel, scope: "editor search-panel" },
        { key: "Mod-h", run: openSearchPanel, scope: "editor search-panel" },
        { key: "Escape", run: closeSearchPanel, scope: "editor search-panel" },
        { key: "Enter", run: findNext, scope: "search-panel" },
        { key: "Shift-Enter", run: findPrevious, scope: "search-panel" },
        { key: "Mod-g", run: gotoLine },
        { key: "Mod-d", run: selectNextOccurrence, preventDefault: true },
        ...historyKeymap,
        ...defaultKeymap,
      ]),
      colours(hooks.core),
      liveCheck(hooks.core, hooks),
      lintGutter(),
      hoverHelp(hooks.core),
    ];
    this.view = new EditorView({
      parent,
      state: EditorState.create({ doc: text, extensions }),
    });
  }

  get text(): string {
    return this.view.state.doc.toString();
  }

  /// Replaces the whole text as one undoable change; breakpoints go with the old text.
  replaceText(text: string): void {
    this.view.dispatch({
      changes: { from: 0, to: this.view.state.doc.length, insert: text },
      effects: clearBreakpoints.of(null),
      selection: EditorSelection.cursor(0),
    });
  }

  /// The line of the text cursor.
  caretLine(): number {
    return this.view.state.doc.lineAt(this.view.state.selection.main.head).number;
  }

  /// Selects a source line, as the window does after a stop or an error. A line that the text
  /// does not have leaves the selection as it was.
  selectLine(line: number): void {
    const doc: Text = this.view.state.doc;
    this.view.dispatch({ effects: this.pcDecoration.of(line) });
    if (line < 1 || line > doc.lines) {
      return;
    }
    const { from, to } = doc.line(line);
    this.view.dispatch({
      selection: EditorSelection.range(from, to),
      effects: EditorView.scrollIntoView(from, { y: "nearest" }),
    });
  }

  toggleBreakpoint(line: number): void {
    const doc = this.view.state.doc;
    if (line >= 1 && line <= doc.lines) {
      this.view.dispatch({ effects: toggleBreakpoint.of(doc.line(line).from) });
    }
  }

  toggleBreakpointAtCaret(): void {
    this.view.dispatch({ effects: toggleBreakpoint.of(this.view.state.selection.main.head) });
  }

  clearBreakpoints(): void {
    this.view.dispatch({ effects: clearBreakpoints.of(null) });
  }

  setWordLines(lines: Set<number> | null): void {
    this.view.dispatch({ effects: setWordLines.of(lines) });
  }

  /// Tints the lines that ran by their heat; an empty list clears them.
  setLineCounts(counts: LineCount[]): void {
    this.view.dispatch({ effects: setLineCounts.of(counts) });
  }

  breakpointLines(): number[] {
    return breakpointLines(this.view.state);
  }

  focus(): void {
    this.view.focus();
  }
}
