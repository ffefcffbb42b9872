#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace korin {

class Debugger;
class StatusLine;

/// Inputs by hand at step 0 in the register and flag displays: a double-click (or Enter) on a
/// register line asks its value, written as `--set` reads it; a click on a flag line switches
/// the flag. The session gives them, or refuses, and the status line says why when a value is
/// bad or the machine is not at step 0.
class HandInputs : public QObject {
    Q_OBJECT

public:
    HandInputs(Debugger& debugger, QPlainTextEdit* regDisp, QPlainTextEdit* flagDisp,
               StatusLine* status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Asks the value of display line n (R0 to R6, then PC).
    void askRegister(int line);
    void switchFlag(int line);
    /// Gives the register (0-7) or flag the text names as `--set NAME=VALUE` does.
    void give(const QString& name, const QString& value);

    Debugger& debugger_;
    QPlainTextEdit* regDisp_;
    QPlainTextEdit* flagDisp_;
    QObject* regViewport_;
    QObject* flagViewport_;
    StatusLine* status_;
};

} // namespace korin
