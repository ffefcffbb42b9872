#include "ui/tab_indent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace korin {
namespace {

/// The blocks a cursor's selection touches, first and last; a selection that ends at the
/// start of a line leaves that line out.
std::pair<QTextBlock, QTextBlock> selectedBlocks(const QTextCursor& cursor) {
    QTextDocument* document = cursor.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    QTextBlock last = document->findBlock(cursor.selectionEnd());
    if (last != first && cursor.selectionEnd() == last.position()) {
        last = last.previous();
    }
    return {first, last};
}

} // namespace

TabIndent::TabIndent(QPlainTextEdit* pane) : QObject(pane), pane_(pane) {
    pane->installEventFilter(this);
    setTabStops();
}

void TabIndent::setTabStops() {
    // Every 8 columns, as the examples indent with blanks; the font changes with the zoom.
    pane_->setTabStopDistance(kTabColumns * QFontMetricsF(pane_->font()).horizontalAdvance(' '));
}

bool TabIndent::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        setTabStops();
        return false;
    }
    if (passing_ ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = key->modifiers();
    const bool backward = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && held.testFlag(Qt::ShiftModifier));
    if ((key->key() != Qt::Key_Tab && !backward) || held.testFlag(Qt::AltModifier)) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Ours, before any shortcut of the window (a tab widget's Ctrl+Tab) can take it.
        event->accept();
        return true;
    }
    if (held.testFlag(Qt::ControlModifier)) {
        moveFocus(!backward);
    } else if (backward) {
        unindent();
    } else {
        indent();
    }
    return true;
}

void TabIndent::indent() {
    QTextCursor cursor = pane_->textCursor();
    const auto [first, last] = selectedBlocks(cursor);
    if (first == last) {
        cursor.insertText("\t");
        pane_->setTextCursor(cursor);
        return;
    }
    cursor.beginEditBlock();
    for (QTextBlock block = first;; block = block.next()) {
        QTextCursor(block).insertText("\t");
        if (block == last) {
            break;
        }
    }
    cursor.endEditBlock();
}

void TabIndent::unindent() {
    QTextCursor cursor = pane_->textCursor();
    const auto [first, last] = selectedBlocks(cursor);
    cursor.beginEditBlock();
    for (QTextBlock block = first;; block = block.next()) {
        if (block.text().startsWith(QLatin1Char('\t'))) {
            QTextCursor start(block);
            start.deleteChar();
        }
        if (block == last) {
            break;
        }
    }
    cursor.endEditBlock();
}

void TabIndent::moveFocus(bool forward) {
    // The pane gives Tab to the focus (its tab-changes-focus setting) when this filter lets it.
    QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    passing_ = true;
    QApplication::sendEvent(pane_, &tab);
    passing_ = false;
}

} // namespace korin
