#pragma once

#include <QObject>

class QPainter;
class QTextBlock;

namespace korin {

class SourceEditor;

/// The line numbers in the source pane's margin, one layer of it, as wide as the largest
/// number needs. A press on a number selects its line.
class LineNumbers : public QObject {
public:
    /// Blank room either side of the numbers, in pixels at the pane's font.
    static constexpr int kPadding = 3;

    explicit LineNumbers(SourceEditor* editor);

    /// The layer's width for the editor's current line count and font.
    int width() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// A press on a number selects its line, as the window selects the line at PC.
    void selectLine(int line);
    void paint(QPainter& painter, const QRect& strip, const QTextBlock& block) const;

    SourceEditor* editor_;
};

} // namespace korin
