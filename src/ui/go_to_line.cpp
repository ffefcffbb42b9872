/*
 * Ctrl+G opens a modal prompt limited to the lines the pane holds at that moment, and an accepted
 * number goes to putCursorOnLine, which checks the line again because it can also be called
 * without the prompt.
 */
#include "ui/go_to_line.h"

#include <QInputDialog>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>

namespace korin {

GoToLine::GoToLine(QWidget* window, QPlainTextEdit* pane)
    : QObject(window), window_(window), pane_(pane) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), window);
    connect(shortcut, &QShortcut::activated, this, &GoToLine::ask);
}

void GoToLine::ask() {
    // Even an empty document has one block, so the range is never empty.
    const int lines = pane_->document()->blockCount();
    QInputDialog dialog(window_);
    dialog.setObjectName("goToLineDialog");
    dialog.setWindowTitle("Go to Line");
    dialog.setLabelText(QString("Line (1 to %1):").arg(lines));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, lines);
    dialog.setIntValue(pane_->textCursor().blockNumber() + 1);
    dialog.setAccessibleDescription("Moves the cursor of the source pane to a line");
    if (dialog.exec() == QDialog::Accepted) {
        putCursorOnLine(pane_, dialog.intValue());
    }
}

void putCursorOnLine(QPlainTextEdit* pane, int line) {
    const QTextBlock block = pane->document()->findBlockByNumber(line - 1);
    if (!block.isValid()) {
        return;
    }
    pane->setTextCursor(QTextCursor(block));
    pane->ensureCursorVisible();
    pane->setFocus(Qt::OtherFocusReason);
}

} // namespace korin
