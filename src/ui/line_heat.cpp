#include "ui/line_heat.h"

#include "ui/debugger.h"
#include "ui/source_editor.h"
#include "ui/theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

namespace korin {
namespace {

QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto mix = [share](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share));
    };
    return {mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue())};
}

} // namespace

QColor heatTint(const QPalette& palette) {
    // As much warmth as leaves every syntax colour readable on it.
    return mixed(palette.color(QPalette::Base), QColor(240, 90, 0), isDark(palette) ? 0.15 : 0.07);
}

QColor heatBar(const QPalette& palette, int heat) {
    static constexpr std::array<QRgb, kHeatLevels> kLight{0xF6D58E, 0xF2B04F, 0xEA842B, 0xD8541A,
                                                          0xB8200E};
    static constexpr std::array<QRgb, kHeatLevels> kDark{0x6E5520, 0x9A6A22, 0xC97D26, 0xEC6A2A,
                                                         0xFF8A50};
    const auto index = static_cast<std::size_t>(std::clamp(heat, 1, kHeatLevels) - 1);
    return QColor::fromRgb(isDark(palette) ? kDark[index] : kLight[index]);
}

LineHeat::LineHeat(SourceEditor* editor, Debugger& debugger, std::function<int(int)> paneLine)
    : QObject(editor), editor_(editor), debugger_(debugger), paneLine_(std::move(paneLine)),
      again_(new QTimer(this)), basePoints_(editor->font().pointSizeF()) {
    editor_->addMarginLayer(
        [this] {
            return static_cast<int>(
                std::lround(kWidth * editor_->font().pointSizeF() / basePoints_));
        },
        [this](QPainter& painter, const QRect& strip, const QTextBlock& block) {
            paint(painter, strip, block);
        });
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
    // A paced run stops at every word, and the pane is cleared only once.
    if (!counts && lines_.empty()) {
        return;
    }
    lines_ = counts ? counts->lines : std::vector<LineCount>{};
    show();
}

void LineHeat::show() {
    QList<QTextEdit::ExtraSelection> tints;
    const QColor tint = heatTint(editor_->palette());
    for (const LineCount& line : lines_) {
        if (const QTextBlock block =
                editor_->document()->findBlockByNumber(paneLine_(line.line) - 1);
            block.isValid()) {
            QTextEdit::ExtraSelection selection = lineTint(block, tint);
            selection.format.setProperty(kHeatProperty, line.heat);
            tints.append(selection);
        }
    }
    editor_->setSelectionGroup(kSelectionGroup, tints);
    editor_->updateMargin();
}

void LineHeat::paint(QPainter& painter, const QRect& strip, const QTextBlock& block) const {
    if (const int heat = heatOf(block.blockNumber() + 1); heat > 0) {
        painter.fillRect(strip.adjusted(1, 0, -1, 0), heatBar(editor_->palette(), heat));
    }
}

int LineHeat::heatOf(int paneLine) const {
    for (const LineCount& line : lines_) {
        if (paneLine_(line.line) == paneLine) {
            return line.heat;
        }
    }
    return 0;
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
