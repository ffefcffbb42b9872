#include "ui/status_line.h"

#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStringList>

namespace korin {

StatusLine::StatusLine(QWidget* window) : QWidget(window) {
    setObjectName("statusLine");
    setGeometry(kPlace);
    // Tab reaches the line, but a click on it does not take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName("Status line");
    // Gives the empty line its accessible description before any setter has run.
    changed();
}

void StatusLine::setCheck(const QString& text, int line) {
    check_ = text;
    line_ = line;
    setCursor(line > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    changed();
}

void StatusLine::setChangeNote(const QString& note) {
    if (note != changeNote_) {
        changeNote_ = note;
        changed();
    }
}

void StatusLine::setFileNote(const QString& note) {
    fileNote_ = note;
    changed();
}

void StatusLine::setStopNote(const QString& note) {
    if (note != stopNote_) {
        stopNote_ = note;
        changed();
    }
}

void StatusLine::setInputNote(const QString& note) {
    inputNote_ = note;
    changed();
}

void StatusLine::setDirectoryNote(const QString& note) {
    directoryNote_ = note;
    changed();
}

QString StatusLine::noteText() const {
    QStringList notes;
    for (const QString* note :
         {&stopNote_, &inputNote_, &changeNote_, &fileNote_, &directoryNote_}) {
        if (!note->isEmpty()) {
            notes += *note;
        }
    }
    return notes.join("; ");
}

void StatusLine::changed() {
    // Both rows in full, for the narrow pane, a screen reader and the tool tip alike.
    QString full = check_;
    if (const QString notes = noteText(); !notes.isEmpty()) {
        // The line break goes in only after a check text; notes alone start on the first line.
        full += (full.isEmpty() ? "" : "\n") + notes;
    }
    setToolTip(full);
    setAccessibleDescription(full.isEmpty()
                                 ? QString("What the latest check of the source found")
                                 : full + (line_ > 0 ? "\nPress Enter to go to the line" : ""));
    update();
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int rowHeight = height() / 2;
    const QRect first(0, 0, width(), rowHeight);
    // The second row takes what the halving leaves: a height of 31 gives rows of 15 and 16.
    const QRect second(0, rowHeight, width(), height() - rowHeight);
    const MarkColours& colours = markColours(palette());
    painter.setPen(line_ > 0 ? colours.errorText : palette().color(QPalette::WindowText));
    painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(check_, Qt::ElideRight, width()));
    painter.setPen(colours.note);
    // Cut in the middle, so that both the start and the end of a long note stay readable, whereas
    // the check text above loses its end.
    painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(noteText(), Qt::ElideMiddle, width()));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // A one-pixel outline is drawn one pixel past the rectangle's right and bottom, so it is
        // shrunk by one to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void StatusLine::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        choose();
    }
}

void StatusLine::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        choose();
        break;
    default:
        // The base class ignores keys it has no use for, which lets them go on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void StatusLine::choose() {
    if (line_ > 0) {
        emit lineChosen(line_);
    }
}

} // namespace korin
