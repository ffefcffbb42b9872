/*
 * Draws line numbers as one layer of the editor's margin and selects a line when its number is
 * pressed. The editor calls back for the layer's width and to paint a block's number, and the
 * layer number it returns on registration tells presses on this layer from others. A font change
 * makes the editor update its margin, since width() measures with the editor's font.
 */
#include "ui/line_numbers.h"

#include "ui/source_editor.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace korin {

LineNumbers::LineNumbers(SourceEditor* editor) : QObject(editor), editor_(editor) {
    const int layer =
        editor->addMarginLayer([this] { return width(); },
                               [this](QPainter& painter, const QRect& strip,
                                      const QTextBlock& block) { paint(painter, strip, block); });
    connect(editor, &SourceEditor::marginPressed, this, [this, layer](int line, int pressed) {
        if (pressed == layer) {
            selectLine(line);
        }
    });
    // The width follows the font, which zooming changes.
    editor->installEventFilter(this);
}

int LineNumbers::width() const {
    int digits = 1;
    // Each division by ten adds a digit: 250 becomes 25, then 2, which makes three digits.
    for (int count = std::max(editor_->blockCount(), 1); count >= 10; count /= 10) {
        ++digits;
    }
    // Room for two digits at least, so that the text does not shift at line 10.
    digits = std::max(digits, 2);
    return editor_->fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + 2 * kPadding;
}

bool LineNumbers::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        editor_->updateMargin();
    }
    return false;
}

void LineNumbers::selectLine(int line) {
    const QTextBlock block = editor_->document()->findBlockByNumber(line - 1);
    QTextCursor cursor(block);
    // The end of the block lies before its line break, so the break stays out of the selection.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    editor_->setFocus(Qt::MouseFocusReason);
}

void LineNumbers::paint(QPainter& painter, const QRect& strip, const QTextBlock& block) const {
    painter.setPen(markColours(editor_->palette()).note); // on the margin's window colour
    painter.drawText(strip.adjusted(0, 0, -kPadding, 0), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(block.blockNumber() + 1));
}

} // namespace korin
