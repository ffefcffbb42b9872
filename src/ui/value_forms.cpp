#include "ui/value_forms.h"

#include "machine/state_text.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QToolTip>
#include <utility>

namespace korin {
namespace {

constexpr int kRegisterLines = 8; ///< R0 to R6, PC

} // namespace

QString valueForms(Word value) {
    static constexpr std::pair<ValueForm, const char*> kForms[] = {
        {ValueForm::decimal, "decimal"}, {ValueForm::hexadecimal, "hexadecimal"},
        {ValueForm::binary, "binary"},   {ValueForm::signedDecimal, "signed"},
        {ValueForm::grey, "grey"},
    };
    QStringList forms;
    for (const auto& [form, name] : kForms) {
        forms += QString("%1 %2").arg(name, QString::fromStdString(valueFormText(value, form)));
    }
    return forms.join(", ");
}

RegisterTips::RegisterTips(const Machine& machine, QPlainTextEdit* regDisp)
    : QObject(regDisp), machine_(machine), regDisp_(regDisp), viewport_(regDisp->viewport()) {
    viewport_->installEventFilter(this);
}

bool RegisterTips::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the viewport kept: the filter also sees the events of a display being
    // destroyed.
    if (watched != viewport_ || event->type() != QEvent::ToolTip) {
        return false;
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QTextBlock block = regDisp_->cursorForPosition(help->pos()).block();
    const int line = block.blockNumber();
    if (block.text().isEmpty() || line < 0 || line >= kRegisterLines) {
        QToolTip::hideText();
        return true;
    }
    const QString name = line == kPC ? QString("PC") : QString("R%1").arg(line);
    QToolTip::showText(help->globalPos(), name + ": " + valueForms(machine_.reg(line)),
                       regDisp_->viewport());
    return true;
}

} // namespace korin
