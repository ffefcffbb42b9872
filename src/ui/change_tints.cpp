/*
 * Compares the registers and flags at each stop with those of the stop before and tints the
 * display lines that differ. The result is kept in a member, so the tints can be laid again
 * whenever a text or palette changes, without a new comparison.
 */
#include "ui/change_tints.h"

#include "ui/debugger.h"
#include "ui/source_editor.h"
#include "ui/theme.h"

#include <QPlainTextEdit>
#include <QTextBlock>

namespace korin {
namespace {

/// Tints the lines `changed` names (0-based) of a display; the text stays as it is.
template <std::size_t N> void tint(QPlainTextEdit* box, const std::array<bool, N>& changed) {
    QList<QTextEdit::ExtraSelection> tints;
    for (std::size_t line = 0; line < N; ++line) {
        const QTextBlock block = box->document()->findBlockByNumber(static_cast<int>(line));
        if (!changed[line] || !block.isValid()) {
            continue;
        }
        tints.append(lineTint(block, markColours(box->palette()).changeTint));
    }
    // Replaces the whole previous list, so lines that did not change lose their tint.
    box->setExtraSelections(tints);
}

} // namespace

ChangeTints::ChangeTints(Debugger& debugger, QPlainTextEdit* regDisp, QPlainTextEdit* flagDisp)
    : QObject(regDisp), debugger_(debugger), regDisp_(regDisp), flagDisp_(flagDisp) {
    connect(&debugger, &Debugger::stopped, this, &ChangeTints::noteStop);
    connect(&debugger, &Debugger::restarted, this, &ChangeTints::restart);
    // Each refresh replaces the texts, and with them the tints.
    connect(regDisp, &QPlainTextEdit::textChanged, this, &ChangeTints::apply);
    connect(flagDisp, &QPlainTextEdit::textChanged, this, &ChangeTints::apply);
    onPaletteChange(regDisp, [this] { apply(); });
    onPaletteChange(flagDisp, [this] { apply(); });
}

void ChangeTints::noteStop() {
    const RegisterState now = registerState(debugger_.emulator().machine());
    // The first stop after a restart has nothing to compare with and shows no change; it only
    // becomes the base for the next one.
    changes_ = last_ ? changesBetween(*last_, now) : RegisterChanges{};
    last_ = now;
    apply();
}

void ChangeTints::restart() {
    last_.reset();
    changes_ = {};
    apply();
}

void ChangeTints::apply() const {
    tint(regDisp_, changes_.registers);
    tint(flagDisp_, std::array<bool, 2>{changes_.zFlag, changes_.cFlag});
}

} // namespace korin
