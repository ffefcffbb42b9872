#pragma once

#include "assembler/assembler.h"

#include <QObject>
#include <QString>
#include <functional>

class QPlainTextEdit;
class QPoint;

namespace korin {

/// Tool tips over the source pane: a mnemonic's forms and effect, a label's address, a
/// literal's value in decimal, hexadecimal and binary.
class HoverHelp : public QObject {
public:
    /// The latest assembly of the pane's text, for the addresses of labels; null when none.
    using Latest = std::function<const AssemblyResult*()>;

    HoverHelp(QPlainTextEdit* pane, Latest latest);

    /// The help for what lies under `point` of the pane's viewport; empty where nothing does.
    QString textAt(QPoint point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* pane_;
    Latest latest_;
};

} // namespace korin
