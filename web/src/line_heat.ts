// The hot lines of the source pane: each line that ran since the start of the run gets a tint
// of its heat (the session's, 1 to 5) in its background and tells its count on hover, as the
// session says it ("Ran 12 times"). The tints move with edits and go with the next counts.

import { StateEffect, StateField, type Extension } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import type { LineCount } from "../../src/web/korin";

export const setLineCounts = StateEffect.define<LineCount[]>();

export const lineHeat: Extension = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(set, transaction) {
    set = set.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(setLineCounts)) {
        const doc = transaction.state.doc;
        set = Decoration.set(
          effect.value
            .filter((count) => count.line <= doc.lines)
            .map((count) =>
              Decoration.line({
                class: `cm-heat cm-heat-${count.heat}`,
                attributes: { title: count.text, "data-count": String(count.count) },
              }).range(doc.line(count.line).from),
            ),
        );
      }
    }
    return set;
  },
  provide: (field) => EditorView.decorations.from(field),
});
