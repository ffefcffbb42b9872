#pragma once

#include "machine/machine.h"

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace korin {

/// A word in every form the debuggers show it (valueFormText's): "decimal 65535, hexadecimal
/// FFFF, binary 1111111111111111, signed -1, grey 255".
QString valueForms(Word value);

/// Tool tips over the register display: the value of the register line under the mouse in
/// every form, whatever base the display shows.
class RegisterTips : public QObject {
    Q_OBJECT

public:
    /// `machine` is the machine whose registers the display shows.
    RegisterTips(const Machine& machine, QPlainTextEdit* regDisp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Machine& machine_;
    QPlainTextEdit* regDisp_;
    QObject* viewport_;
};

} // namespace korin
