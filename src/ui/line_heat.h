#pragma once

#include "workbench/session.h"

#include <QObject>
#include <QString>
#include <QTextFormat>
#include <functional>
#include <vector>

class QColor;
class QPainter;
class QPalette;
class QRect;
class QTextBlock;
class QTimer;

namespace korin {

class Debugger;
class SourceEditor;

/// The hot lines in the source pane: each line that ran since the start of the run gets a bar
/// of its heat (the session's, 1 to kHeatLevels) in a margin layer of its own, between the
/// breakpoint marks and the line numbers, and a faint tint under its text that keeps every
/// colour of the text readable; a hover over its place in the margin tells its count as the
/// session says it ("Ran 12 times"). The counts follow every stop, step and travel; while the
/// session counts, the window takes its events between two of its slices.
class LineHeat : public QObject {
public:
    static constexpr const char* kSelectionGroup = "heat";
    /// The property that holds a heat tint's heat, which tells it from the pane's other tints.
    static constexpr int kHeatProperty = QTextFormat::UserProperty + 1;

    /// `paneLine` gives the pane's line of a line of the text assembled last (0 when gone).
    LineHeat(SourceEditor* editor, Debugger& debugger, std::function<int(int)> paneLine);

    /// The layer's width at the pane's laid-out font; it grows with the font when zoomed.
    static constexpr int kWidth = 5;

    /// What the hover over pane line n tells: empty for a line that did not run.
    QString textOf(int paneLine) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void count();
    void show();
    void paint(QPainter& painter, const QRect& strip, const QTextBlock& block) const;
    /// The heat of pane line n, 0 for a line that did not run.
    int heatOf(int paneLine) const;

    SourceEditor* editor_;
    Debugger& debugger_;
    std::function<int(int)> paneLine_;
    QTimer* again_;
    std::vector<LineCount> lines_;
    double basePoints_; ///< the pane's font size when the layer was added
};

/// The faint tint of a line that ran, on a pane of this palette.
QColor heatTint(const QPalette& palette);
/// The bar of a heat (1 to kHeatLevels) on a margin of this palette.
QColor heatBar(const QPalette& palette, int heat);

} // namespace korin
