#pragma once

#include "debug/changes.h"

#include <QObject>
#include <optional>

class QPlainTextEdit;

namespace korin {

class Debugger;

/// Tints the lines of the register and flag displays whose value changed between the last two
/// stops (a stop, step, step back or jump), without touching their text. The history's start
/// (an Assemble or Reset) shows no change.
class ChangeTints : public QObject {
    Q_OBJECT

public:
    ChangeTints(Debugger& debugger, QPlainTextEdit* regDisp, QPlainTextEdit* flagDisp);

    const RegisterChanges& changes() const { return changes_; }

private:
    void noteStop();
    void restart();
    void apply() const;

    Debugger& debugger_;
    QPlainTextEdit* regDisp_;
    QPlainTextEdit* flagDisp_;
    std::optional<RegisterState> last_;
    RegisterChanges changes_;
};

} // namespace korin
