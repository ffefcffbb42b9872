#pragma once

#include "workbench/session.h"

#include <QObject>
#include <QString>
#include <QTextFormat>
#include <functional>
#include <vector>

class QTimer;

namespace korin {

class Debugger;
class SourceEditor;

/// The hot lines in the source pane: each line that ran since the start of the run gets a warm
/// tint of its heat (the session's, 1 to kHeatLevels) under its text, and a hover over its
/// place in the margin tells its count as the session says it ("Ran 12 times"). The counts
/// follow every stop, step and travel; while the session counts, the window takes its events
/// between two of its slices.
class LineHeat : public QObject {
public:
    static constexpr const char* kSelectionGroup = "heat";
    /// The property that holds a heat tint's heat, which tells it from the pane's other tints.
    static constexpr int kHeatProperty = QTextFormat::UserProperty + 1;

    /// `paneLine` gives the pane's line of a line of the text assembled last (0 when gone).
    LineHeat(SourceEditor* editor, Debugger& debugger, std::function<int(int)> paneLine);

    /// What the hover over pane line n tells: empty for a line that did not run.
    QString textOf(int paneLine) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void count();
    void show();

    SourceEditor* editor_;
    Debugger& debugger_;
    std::function<int(int)> paneLine_;
    QTimer* again_;
    std::vector<LineCount> lines_;
};

} // namespace korin
