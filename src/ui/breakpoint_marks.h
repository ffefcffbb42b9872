#pragma once

#include <QObject>

class QPainter;
class QTextBlock;

namespace korin {

class Debugger;
class SourceEditor;

/// The breakpoints in the source pane: a red mark in the pane's first margin layer (hollow on a
/// line that holds no word) and a light tint of the line. A press in the layer toggles the
/// line's breakpoint; edits of the text carry the breakpoints along with their lines.
class BreakpointMarks : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kSelectionGroup = "breakpoints";
    /// The layer's width at the pane's laid-out font; it grows with the font when zoomed.
    static constexpr int kWidth = 14;

    BreakpointMarks(SourceEditor* editor, Debugger& debugger);

    /// The 1-based line that holds the pane's text cursor.
    int caretLine() const;

private:
    void paint(QPainter& painter, const QRect& strip, const QTextBlock& block) const;
    void noteEdit(int position, int removed, int added);
    void show();

    SourceEditor* editor_;
    Debugger& debugger_;
    int blocks_;
    double basePoints_; ///< the pane's font size when the layer was added
};

} // namespace korin
