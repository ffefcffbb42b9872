#include "ui/line_heat.h"

#include "ui/debugger.h"
#include "ui/source_editor.h"
#include "ui/theme.h"

#include <QHelpEvent>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <array>

namespace korin {
namespace {

/// The tint of each heat: a warm colour over the pane's base, stronger the hotter the line, so
/// that it reads on light and dark schemes alike.
QColor heatTint(const QColor& base, int heat) {
    static constexpr std::array<double, kHeatLevels> kShare{0.10, 0.18, 0.27, 0.36, 0.46};
    const QColor warm(240, 90, 0);
    const double share = kShare[static_cast<std::size_t>(std::clamp(heat, 1, kHeatLevels) - 1)];
    const auto mix = [share](int from, int to) {
        return static_cast<int>(from + (to - from) * share + 0.5);
    };
    return {mix(base.red(), warm.red()), mix(base.green(), warm.green()),
            mix(base.blue(), warm.blue())};
}

} // namespace

LineHeat::LineHeat(SourceEditor* editor, Debugger& debugger, std::function<int(int)> paneLine)
    : QObject(editor), editor_(editor), debugger_(debugger), paneLine_(std::move(paneLine)),
      again_(new QTimer(this)) {
    // The heat lies under the tints set after it: the breakpoints', PC's.
    editor_->setSelectionGroup(kSelectionGroup, {});
    again_->setSingleShot(true);
    connect(again_, &QTimer::timeout, this, &LineHeat::count);
    connect(&debugger_, &Debugger::stopped, this, &LineHeat::count);
    connect(&debugger_, &Debugger::restarted, this, &LineHeat::count);
    connect(&debugger_, &Debugger::programChanged, this, &LineHeat::count);
    editor_->margin()->installEventFilter(this);
    onPaletteChange(editor_, [this] { show(); });
}

void LineHeat::count() {
    const std::optional<LineCounts> counts = debugger_.session().lineCounts();
    if (counts && !counts->complete) {
        again_->start(0);
        return;
    }
    again_->stop();
    // During a run nothing is counted: the tints of the last stop would tell of another step.
    lines_ = counts ? counts->lines : std::vector<LineCount>{};
    show();
}

void LineHeat::show() {
    QList<QTextEdit::ExtraSelection> tints;
    const QColor base = editor_->palette().base().color();
    for (const LineCount& line : lines_) {
        if (const QTextBlock block =
                editor_->document()->findBlockByNumber(paneLine_(line.line) - 1);
            block.isValid()) {
            QTextEdit::ExtraSelection tint = lineTint(block, heatTint(base, line.heat));
            tint.format.setProperty(kHeatProperty, line.heat);
            tints.append(tint);
        }
    }
    editor_->setSelectionGroup(kSelectionGroup, tints);
}

QString LineHeat::textOf(int paneLine) const {
    for (const LineCount& line : lines_) {
        if (paneLine_(line.line) == paneLine) {
            return QString::fromStdString(line.text);
        }
    }
    return {};
}

bool LineHeat::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QObject::eventFilter(watched, event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    const QPoint inText = editor_->viewport()->mapFromGlobal(help->globalPos());
    const int line = editor_->cursorForPosition(QPoint(0, inText.y())).blockNumber() + 1;
    if (const QString text = textOf(line); !text.isEmpty()) {
        QToolTip::showText(help->globalPos(), text, editor_->margin());
    } else {
        QToolTip::hideText();
    }
    return true;
}

} // namespace korin
