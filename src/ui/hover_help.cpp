#include "ui/hover_help.h"

#include "editor/hover_text.h"
#include "ui/source_highlighter.h"
#include "ui/source_text.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

namespace korin {

HoverHelp::HoverHelp(QPlainTextEdit* pane, Latest latest)
    : QObject(pane), pane_(pane), latest_(std::move(latest)) {
    pane->viewport()->installEventFilter(this);
}

QString HoverHelp::textAt(QPoint point) const {
    const QTextCursor cursor = pane_->cursorForPosition(point);
    const QRect caret = pane_->cursorRect(cursor);
    if (point.y() < caret.top() || point.y() > caret.bottom()) {
        return {}; // below the last line
    }
    // The cursor stands at the nearest gap between characters; the character under the point
    // is the one left of it when the point is left of that gap.
    int column = cursor.positionInBlock();
    if (point.x() < caret.left() && column > 0) {
        --column;
    }
    const QString line = cursor.block().text();
    if (column >= line.size()) {
        return {};
    }
    const std::string help =
        hoverText(lineBytes(line), static_cast<std::size_t>(column), latest_());
    return fromWindows1252(help);
}

bool HoverHelp::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return false;
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = textAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), text, pane_->viewport());
    }
    return true;
}

} // namespace korin
