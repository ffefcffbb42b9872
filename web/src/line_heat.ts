// The hot lines of the source pane: each line that ran since the start of the run gets a bar
// of its heat (the session's, 1 to 5) in a gutter of its own and a faint tint that keeps every
// colour of the text readable, and tells its count on hover, as the session says it ("Ran 12
// times"). The marks move with edits and go with the next counts.

import { RangeSet, StateEffect, StateField, type Extension } from "@codemirror/state";
import { Decoration, EditorView, GutterMarker, gutter } from "@codemirror/view";
import type { LineCount } from "../../src/web/korin";

export const setLineCounts = StateEffect.define<LineCount[]>();

class HeatMark extends GutterMarker {
  constructor(private readonly count: LineCount) {
    super();
  }
  override eq(other: HeatMark): boolean {
    return other.count.heat === this.count.heat && other.count.text === this.count.text;
  }
  override toDOM(): Node {
    const mark = document.createElement("div");
    mark.className = `cm-heat-bar cm-heat-bar-${this.count.heat}`;
    mark.title = this.count.text;
    return mark;
  }
}

interface Heat {
  lines: ReturnType<typeof Decoration.set>;
  marks: RangeSet<GutterMarker>;
}

const heat = StateField.define<Heat>({
  create: () => ({ lines: Decoration.none, marks: RangeSet.empty }),
  update(value, transaction) {
    let { lines, marks } = value;
    lines = lines.map(transaction.changes);
    marks = marks.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(setLineCounts)) {
        const doc = transaction.state.doc;
        const counts = effect.value.filter((count) => count.line <= doc.lines);
        lines = Decoration.set(
          counts.map((count) =>
            Decoration.line({
              class: `cm-heat cm-heat-${count.heat}`,
              attributes: { title: count.text, "data-count": String(count.count) },
            }).range(doc.line(count.line).from),
          ),
        );
        marks = RangeSet.of(
          counts.map((count) => new HeatMark(count).range(doc.line(count.line).from)),
        );
      }
    }
    return { lines, marks };
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.lines),
});

export const lineHeat: Extension = [
  heat,
  gutter({ class: "cm-heat-gutter", markers: (view) => view.state.field(heat).marks }),
];
