#pragma once

#include <QObject>

class QPlainTextEdit;
class QWidget;

namespace korin {

/// Puts the pane's cursor at the start of line `line` (1-based), if there is one, shows it and
/// gives the pane the focus.
void putCursorOnLine(QPlainTextEdit* pane, int line);

/// Ctrl+G asks for a line number and puts the source pane's cursor at the start of that line.
class GoToLine : public QObject {
    Q_OBJECT

public:
    GoToLine(QWidget* window, QPlainTextEdit* pane);

    /// Asks for the line; Cancel leaves the cursor where it is.
    void ask();

private:
    QWidget* window_;
    QPlainTextEdit* pane_;
};

} // namespace korin
