#include "ui/breakpoint_marks.h"

#include "ui/debugger.h"
#include "ui/source_editor.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTextBlock>
#include <cmath>

namespace korin {
BreakpointMarks::BreakpointMarks(SourceEditor* editor, Debugger& debugger)
    : QObject(editor), editor_(editor), debugger_(debugger),
      blocks_(editor->document()->blockCount()), basePoints_(editor->font().pointSizeF()) {
    const int layer = editor->addMarginLayer(
        [this] {
            return static_cast<int>(
                std::lround(kWidth * editor_->font().pointSizeF() / basePoints_));
        },
        [this](QPainter& painter, const QRect& strip, const QTextBlock& block) {
            paint(painter, strip, block);
        });
    connect(editor, &SourceEditor::marginPressed, this, [this, layer](int line, int pressed) {
        if (pressed == layer) {
            debugger_.toggleBreakpoint(line);
        }
    });
    connect(editor->document(), &QTextDocument::contentsChange, this, &BreakpointMarks::noteEdit);
    connect(&debugger, &Debugger::breakpointsChanged, this, &BreakpointMarks::show);
    onPaletteChange(editor, [this] { show(); });
}

int BreakpointMarks::caretLine() const {
    return editor_->textCursor().blockNumber() + 1;
}

void BreakpointMarks::paint(QPainter& painter, const QRect& strip, const QTextBlock& block) const {
    const int line = block.blockNumber() + 1;
    if (!debugger_.breakpoints().has(line)) {
        return;
    }
    const int size = std::min(strip.width(), strip.height()) - 4;
    const QRect mark(strip.left() + (strip.width() - size) / 2,
                     strip.top() + (strip.height() - size) / 2, size, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = markColours(editor_->palette()).breakpoint;
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(debugger_.breakpoints().hollow(line) ? Qt::NoBrush : QBrush(colour));
    painter.drawEllipse(mark);
    painter.restore();
}

void BreakpointMarks::noteEdit(int position, int removed, int added) {
    QTextDocument* document = editor_->document();
    const int blocks = document->blockCount();
    const int before = blocks_;
    blocks_ = blocks;
    // A change of formats alone (a highlighter's) reports the same count removed and added.
    if (removed == added && blocks == before) {
        return;
    }
    const QTextBlock start = document->findBlock(position);
    // The count added may take in the document's closing paragraph separator.
    const QTextBlock end =
        document->findBlock(std::min(position + added, document->characterCount() - 1));
    const int first = start.blockNumber() + 1;
    const int last = end.blockNumber() + 1;
    const int inserted = last - first;
    const int replaced = before - blocks + inserted;
    if (replaced == 0 && inserted == 0) {
        return;
    }
    // An edit at the start of a line that leaves the line's text at the start of a line moved
    // that line whole: its breakpoint moves with it rather than staying on the new text. A
    // blank line moves nothing, so its breakpoint stays where it was set, above the new lines.
    const bool wholeLines =
        position == start.position() &&
        (added == 0 || (position + added == end.position() && !end.text().isEmpty()));
    debugger_.editLines(wholeLines ? first - 1 : first, replaced, inserted);
}

void BreakpointMarks::show() {
    QList<QTextEdit::ExtraSelection> tints;
    QTextDocument* document = editor_->document();
    for (const int line : debugger_.breakpoints().lines()) {
        const QTextBlock block = document->findBlockByNumber(line - 1);
        if (!block.isValid()) {
            continue;
        }
        tints.append(lineTint(block, markColours(editor_->palette()).breakpointTint));
    }
    editor_->setSelectionGroup(kSelectionGroup, tints);
    editor_->updateMargin();
}

} // namespace korin
